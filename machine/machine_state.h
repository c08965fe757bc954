#pragma once

#include <array>
#include <cstdint>

#include "machine/random.h"
#include "machine/sound_cues.h"

namespace pokoran {

inline constexpr int ReelCount = 3;
inline constexpr int LineCount = 5;
inline constexpr int MaxBet = LineCount;  // one coin lights one line; the fifth starts the game
inline constexpr int ModeCount = 8;
inline constexpr int SettingCount = 8;

// A machine with this many coins or fewer is replaced; a new one and the menu's reset row give
// exactly this many.
inline constexpr std::int32_t CoinFloor = 50;

// Values of SpinPhase. From 1 to ReelCount it is the reel whose stop order comes next, and
// ReelCount + 1 once all three are given.
namespace SpinPhases {
inline constexpr std::int32_t BetweenGames = 0;  // bets and the menu are taken
inline constexpr std::int32_t FirstStopOrder = 1;
inline constexpr std::int32_t Settle = 5;  // every reel at rest: the win is shown and sounded
inline constexpr std::int32_t PayOut = 6;  // one coin a tick, then the next draw
}  // namespace SpinPhases

// Which handler the tick runs.
enum class GameStates : std::uint8_t {
    NewMachine = 0,
    Draw = 1,
    Play = 2,
    Menu = 3,
    Password = 4,
};

enum class ReelStates : std::int32_t {
    Idle = 0,
    Accelerating = 1,
    Spinning = 2,
    Stopping = 3,  // the stop order is given: brakes and lands on StopOffset
    Stopped = 4,
};

struct TReel {
    std::int32_t Speed = 0;  // pixels per play tick
    ReelStates State = ReelStates::Idle;
    std::int32_t Offset = 0;      // reel-surface row shown at the top of the window
    std::int32_t StopIndex = 0;   // strip cell shown in the top payline row at rest
    std::int32_t StopOffset = 0;  // Offset at rest: RestOffset(StopIndex)
    std::int32_t StopTime = 0;    // FrameCount that must be passed before the stop order
    std::int32_t MenuOffset = 0;  // scroll position of this reel's menu column

    bool operator==(const TReel&) const = default;
};

// The whole machine: everything a tick or a key press reads or writes, the generator included,
// so a replay, a test or the lab can copy, compare or print it whole (state_fields.h lists the
// fields once for them). Arrays indexed by reel or line number keep the game's 1-based
// numbering; element 0 is unused.
struct MachineState {
    GameStates GameState = GameStates::NewMachine;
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
    SoundCues SoundCue = SoundCues::None;
    bool ShowDebug = false;
    std::array<TReel, ReelCount + 1> Reels{};
    std::array<std::int32_t, LineCount + 1> Lamps{};    // lamp-item patterns
    std::array<std::int32_t, LineCount + 1> LineHit{};  // 1: the line won
    Generator RandSeed;

    bool operator==(const MachineState&) const = default;
};

// Lamp-item pattern of line n's lamp: unlit 2(n - 1), lit the next one.
constexpr std::int32_t LampPattern(int line, bool lit) {
    return 2 * (line - 1) + (lit ? 1 : 0);
}

}  // namespace pokoran
