#pragma once

#include <array>
#include <cstdint>

#include "machine/random.h"

namespace pokoran {

// Values of MachineState::GameState: which handler the tick runs.
namespace GameStates {
inline constexpr std::uint8_t NewMachine = 0;
inline constexpr std::uint8_t Draw = 1;
inline constexpr std::uint8_t Play = 2;
inline constexpr std::uint8_t Menu = 3;
inline constexpr std::uint8_t Password = 4;
}  // namespace GameStates

// Values of TReel::State.
namespace ReelStates {
inline constexpr std::int32_t Idle = 0;
inline constexpr std::int32_t Accelerating = 1;
inline constexpr std::int32_t Spinning = 2;
inline constexpr std::int32_t Stopping = 3;
inline constexpr std::int32_t Stopped = 4;
}  // namespace ReelStates

struct TReel {
    std::int32_t Speed = 0;       // pixels per play tick
    std::int32_t State = 0;       // ReelStates
    std::int32_t Offset = 0;      // reel-surface row shown at the top of the window
    std::int32_t StopIndex = 0;   // strip cell shown in the top payline row at rest
    std::int32_t StopOffset = 0;  // Offset at rest: 40 * StopIndex - 10
    std::int32_t StopTime = 0;    // FrameCount that must be passed before the stop order
    std::int32_t MenuOffset = 0;  // scroll position of this reel's menu column

    bool operator==(const TReel&) const = default;
};

// The whole machine: everything a tick or a key press reads or writes, the generator included,
// so a replay, a test or the lab can copy, compare or print it whole. Arrays indexed by reel or
// line number keep the game's 1-based numbering; element 0 is unused.
struct MachineState {
    std::uint8_t GameState = 0;
    std::int32_t Coins = 0;
    std::int32_t Bet = 0;
    std::int32_t SpinPhase = 0;
    std::int32_t FrameCount = 0;
    std::int32_t WinDisplay = 0;
    std::int32_t PendingPayout = 0;
    std::int32_t Setting = 0;
    std::int32_t Mode = 0;
    std::int32_t Reach = 0;
    std::int32_t StoredCheck = 0;
    std::int32_t BoardFlash = 0;
    std::int32_t LastBet = 0;
    std::int32_t MenuCursor = 0;
    std::int32_t PasswordCoins = 0;
    std::int32_t SoundCue = 0;
    bool ShowDebug = false;
    std::array<TReel, 4> Reels{};           // 1..3
    std::array<std::int32_t, 6> Lamps{};    // 1..5
    std::array<std::int32_t, 6> LineHit{};  // 1..5
    Generator RandSeed;

    bool operator==(const MachineState&) const = default;
};

}  // namespace pokoran
