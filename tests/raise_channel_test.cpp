/*
 * Checks the local socket through which a second start asks the running game to raise its window.
 * A RaiseListener opens a channel for each lock identity it can claim and answers callers only
 * inside Serve, while AskToRaise connects and waits for a limited time. Both ends live in one
 * process here, so AskWhileServing puts the asker on its own thread and serves on the calling one.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "app/raise_channel.h"

namespace pokoran {
namespace {

using namespace std::chrono_literals;

// An identity no real lock has, different for each test so parallel runs do not meet.
storage::FileIdentity TestIdentity(int test) {
    // The remainder is at most 0xFFFE, so the sum stays within 32 bits. The test number goes into
    // the inode and separates tests that run in one process.
    return {static_cast<dev_t>(0xFFFF0000u + static_cast<unsigned>(::getpid() % 0xFFFF)),
            static_cast<ino_t>(test)};
}

// Serves until the asking thread has its answer.
RaiseAnswer AskWhileServing(RaiseListener& listener, const storage::FileIdentity& lock,
                            bool hasWindow, int& raises) {
    // The async policy is required: a deferred task would never report ready, and the loop below
    // would not end.
    auto answer = std::async(std::launch::async, [&] { return AskToRaise(lock, 5000ms); });
    while (answer.wait_for(5ms) != std::future_status::ready) {
        listener.Serve([&] {
            ++raises;
            return hasWindow;
        });
    }
    return answer.get();
}

TEST(RaiseChannelTest, TheRunningGameRaisesItsWindowOrSaysItHasNone) {
    const storage::FileIdentity lock = TestIdentity(1);
    RaiseListener listener({lock});
    ASSERT_EQ(listener.Channels(), 1);
    int raises = 0;
    EXPECT_EQ(AskWhileServing(listener, lock, true, raises), RaiseAnswer::Raised);
    EXPECT_EQ(AskWhileServing(listener, lock, false, raises), RaiseAnswer::NoWindow);
    // The callback ran once for each question, also when it reported no window.
    EXPECT_EQ(raises, 2);
    // Another lock's name reaches nobody, at once.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(AskToRaise(TestIdentity(2), 5000ms), RaiseAnswer::NoAnswer);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST(RaiseChannelTest, AGameThatDoesNotServeLeavesTheAskerWaitingOnlyItsTime) {
    const storage::FileIdentity lock = TestIdentity(3);
    RaiseListener listener({lock});
    const auto before = std::chrono::steady_clock::now();
    // The listener exists but never serves, so the asker uses up its whole waiting time.
    EXPECT_EQ(AskToRaise(lock, 200ms), RaiseAnswer::NoAnswer);
    const auto waited = std::chrono::steady_clock::now() - before;
    // Leaves 10 ms for timer rounding; the upper bound is wide so that a busy computer does not
    // fail the test.
    EXPECT_GE(waited, 190ms);
    EXPECT_LT(waited, 2s);
}

TEST(RaiseChannelTest, AFloodOfConnectionsNeverBlocksAServe) {
    const storage::FileIdentity lock = TestIdentity(4);
    RaiseListener listener({lock});
    // Peers that write junk, hang up at once or hold the connection open without reading.
    std::vector<int> peers;
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = RaiseChannelName(lock);
        // The first byte of sun_path stays zero, which puts the name in Linux's abstract
        // namespace. Every byte within the length counts as part of such a name, so the length
        // must end exactly with the name.
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        // A full queue can refuse a non-blocking connect, so a failure here is accepted. Odd peers
        // that got through write two requests at once.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && i % 2) {
            (void)::send(fd, "raise\nraise\n", 12, MSG_NOSIGNAL);
        }
        if (i % 3 == 0) {
            ::close(fd);
        } else {
            peers.push_back(fd);
        }
    }
    int raises = 0;
    for (int pass = 0; pass < 8; ++pass) {
        const auto before = std::chrono::steady_clock::now();
        listener.Serve([&] {
            ++raises;
            return true;
        });
        // A wait on any of the silent open connections would exceed this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
    }
    for (const int fd : peers) {
        ::close(fd);
    }
    EXPECT_GT(raises, 0);
    // The channel still answers afterwards.
    EXPECT_EQ(AskWhileServing(listener, lock, true, raises), RaiseAnswer::Raised);
}

TEST(RaiseChannelTest, ANameAlreadyTakenLeavesThatLockWithoutAChannel) {
    const storage::FileIdentity lock = TestIdentity(5);
    RaiseListener first({lock});
    // The first listener still holds the name for identity 5, so the second opens a channel for
    // identity 6 only and is built without an exception.
    RaiseListener second({lock, TestIdentity(6)});
    EXPECT_EQ(first.Channels(), 1);
    EXPECT_EQ(second.Channels(), 1);
}

}  // namespace
}  // namespace pokoran
