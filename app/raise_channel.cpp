#include "app/raise_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pokoran {

namespace {

// Enough for the few starts a player makes at once; more wait for the next pass or are refused.
constexpr int Backlog = 4;
constexpr int RequestsPerServe = 4;

socklen_t AbstractAddress(const storage::FileIdentity& lock, sockaddr_un& address) {
    const std::string name = RaiseChannelName(lock);
    address = {};
    address.sun_family = AF_UNIX;
    // The first byte stays zero: the abstract namespace, nothing on disk to clean up.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

bool PeerIsThisUser(int socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::getuid();
}

}  // namespace

std::string RaiseChannelName(const storage::FileIdentity& lock) {
    char name[80];
    std::snprintf(
        name, sizeof name, "pokoran-raise/%lu/%llx/%llx", static_cast<unsigned long>(::getuid()),
        static_cast<unsigned long long>(lock.Device), static_cast<unsigned long long>(lock.Inode));
    return name;
}

RaiseListener::RaiseListener(const std::vector<storage::FileIdentity>& locks) {
    for (const storage::FileIdentity& lock : locks) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        sockaddr_un address;
        const socklen_t length = AbstractAddress(lock, address);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
            ::listen(fd, Backlog) != 0) {
            ::close(fd);
            continue;
        }
        sockets_.push_back(fd);
    }
}

RaiseListener::~RaiseListener() {
    for (const int fd : sockets_) {
        ::close(fd);
    }
}

void RaiseListener::Serve(const std::function<bool()>& raise) {
    for (const int listening : sockets_) {
        for (int served = 0; served < RequestsPerServe; ++served) {
            const int connection =
                ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection < 0) {
                break;  // none waiting (EAGAIN), or one that gave up meanwhile
            }
            if (PeerIsThisUser(connection)) {
                const char answer = raise() ? 'R' : 'N';
                // A peer that has gone loses its answer; no SIGPIPE, no wait.
                (void)::send(connection, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            ::close(connection);
        }
    }
}

RaiseAnswer AskToRaise(const storage::FileIdentity& lock, std::chrono::milliseconds wait) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return RaiseAnswer::NoAnswer;
    }
    sockaddr_un address;
    const socklen_t length = AbstractAddress(lock, address);
    RaiseAnswer result = RaiseAnswer::NoAnswer;
    // A full backlog refuses at once (EAGAIN) rather than making this start wait.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        PeerIsThisUser(fd)) {
        pollfd ready{fd, POLLIN, 0};
        int polled;
        do {
            polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
        } while (polled < 0 && errno == EINTR);
        char answer = 0;
        if (polled == 1 && ::recv(fd, &answer, 1, 0) == 1) {
            result = answer == 'R'   ? RaiseAnswer::Raised
                     : answer == 'N' ? RaiseAnswer::NoWindow
                                     : RaiseAnswer::NoAnswer;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace pokoran
