#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "storage/coin_lock.h"

namespace pokoran {

// How a second start asks the game already playing on the same coins to come to the front: a
// UNIX stream socket in the abstract namespace, named after the user and the lock's identity.
// Nothing is read from a connection; the game answers one byte, 'R' when it raised its window
// and 'N' when it has none to raise, and closes it. Either side ignores a peer of another user,
// who could otherwise take the name or knock on it.

// The socket's name for `lock`, without the leading zero byte of the abstract namespace.
std::string RaiseChannelName(const storage::FileIdentity& lock);

// The running game's end: one listening socket per lock held. A name that cannot be bound
// (taken, or no sockets) leaves that lock without a channel; the second start then says so in
// a box instead.
class RaiseListener {
  public:
    explicit RaiseListener(const std::vector<storage::FileIdentity>& locks);
    ~RaiseListener();
    RaiseListener(const RaiseListener&) = delete;
    RaiseListener& operator=(const RaiseListener&) = delete;

    // Answers the requests already waiting, without blocking and at most a few per call, so
    // that no number of them holds up a tick. `raise` brings the window forward and tells
    // whether there was one.
    void Serve(const std::function<bool()>& raise);
    int Channels() const { return static_cast<int>(sockets_.size()); }

  private:
    std::vector<int> sockets_;
};

enum class RaiseAnswer { Raised, NoWindow, NoAnswer };

// The second start's end: asks the game holding `lock` and waits up to `wait` for its answer.
RaiseAnswer AskToRaise(const storage::FileIdentity& lock, std::chrono::milliseconds wait);

}  // namespace pokoran
