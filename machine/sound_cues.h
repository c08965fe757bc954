#pragma once

#include <cstdint>

namespace pokoran {

// Values of MachineState::SoundCue, the one pending sound request; cue c plays wave item c - 1.
enum class SoundCues : std::int32_t {
    None = 0,
    Bet = 1,
    Start = 2,
    Win = 3,        // any payout
    Dung = 4,       // a payout of exactly DungPrize
    Reach = 5,      // reel 2 lands on a reach
    MonkReach = 6,  // reel 2 lands on a reach of symbol 0
    Monk = 7,       // a payout of TopPrize
    Menu = 8,       // menu and password keys
    Reel1Stop = 9,
    Reel2Stop = 10,
    Reel3Stop = 11,
};

constexpr SoundCues ReelStopCue(int reel) {
    return static_cast<SoundCues>(static_cast<std::int32_t>(SoundCues::Reel1Stop) + reel - 1);
}

// The wave-list item a cue plays.
constexpr int WaveItemOf(SoundCues cue) {
    return static_cast<int>(cue) - 1;
}

}  // namespace pokoran
