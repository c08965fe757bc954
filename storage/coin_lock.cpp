#include "storage/coin_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/coin_file.h"
#include "storage/open_retrying.h"

namespace pokoran::storage {

namespace {

// Never follows a link, never blocks on a FIFO and never takes a terminal.
constexpr int SafeOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The lock file, made if need be; -1 when it cannot be opened or is not a regular file. A lock
// file that cannot be written (another owner's, a read-only directory) is still locked read-only.
int OpenLockFile(const std::filesystem::path& path) {
    int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | SafeOpen, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = OpenRetrying(path.c_str(), O_RDONLY | SafeOpen);
    }
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::filesystem::path CoinLock::LockPath(const std::filesystem::path& target) {
    std::filesystem::path lock = target;
    lock += ".lock";
    return lock;
}

CoinLock::CoinLock(const std::filesystem::path& coinFile) {
    std::filesystem::path target = coinFile;
    if (FollowLinks(target)) {
        target = coinFile;  // a link loop: the game's read reports it
    }
    // A device, FIFO or directory is never read or saved, so there are no coins to guard, and
    // nothing is made beside it (a link to /dev/zero must not leave a file in /dev).
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        return;
    }
    int beside = OpenLockFile(LockPath(target));
    if (beside < 0) {
        beside = OpenRetrying(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (beside >= 0 && Lock(beside) == Outcome::Busy) {
        return;
    }
    if (exists && info.st_nlink > 1) {
        const int shared = OpenRetrying(target.c_str(), O_RDONLY | SafeOpen);
        if (shared >= 0 && Lock(shared) == Outcome::Busy) {
            return;
        }
    }
}

CoinLock::~CoinLock() {
    ReleaseAll();
}

CoinLock::Outcome CoinLock::Lock(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return Outcome::Unavailable;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        descriptors_.push_back(fd);
        held_.push_back({info.st_dev, info.st_ino});
        return Outcome::Locked;
    }
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    if (!busy) {
        return Outcome::Unavailable;
    }
    ReleaseAll();
    heldElsewhere_ = FileIdentity{info.st_dev, info.st_ino};
    return Outcome::Busy;
}

void CoinLock::ReleaseAll() {
    for (const int fd : descriptors_) {
        ::close(fd);
    }
    descriptors_.clear();
    held_.clear();
}

}  // namespace pokoran::storage
