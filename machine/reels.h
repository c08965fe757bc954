#pragma once

#include <array>
#include <cstdint>

#include "machine/machine_state.h"

namespace pokoran {

inline constexpr int ReelCellHeight = 40;
inline constexpr int ReelLoopCells = 7;  // strip positions 0..6
inline constexpr int ReelCells = 12;     // the loop plus five repeated cells
inline constexpr int ReelLoopHeight = ReelLoopCells * ReelCellHeight;
inline constexpr int ReelSurfaceWidth = 50;
inline constexpr int ReelSurfaceHeight = ReelCells * ReelCellHeight;
inline constexpr int ReelWindowHeight = 139;
inline constexpr int ReelWindowTop = 90;
inline constexpr int ReelLowestOffset = 30;  // the rest offset of strip position 1

// Symbol ids of each reel's strip, cells 0..11; cells 7..11 repeat 0..4 so that any window
// crossing the end of the loop reads from one stretch of the surface.
extern const std::array<std::array<std::int32_t, ReelCells>, ReelCount + 1>
    ReelStrips;  // reels 1..3

// Left edge of reel i's window on the play screen.
constexpr int ReelWindowLeft(int reel) {
    return 64 * reel - 31;
}

// Rest offset for a strip position; also where new machines and start-up put the reels.
constexpr std::int32_t RestOffset(std::int32_t stopIndex) {
    return ReelLowestOffset + ReelCellHeight * (stopIndex - 1);
}

// Puts every reel at a random rest position (start-up and new machine).
void PlaceReelsAtRandomRest(MachineState& state);

// Motion of reels 1, 2 and 3 for one play tick: acceleration, braking, landing with its stop
// cue, movement and wrap.
void MoveReels(MachineState& state);

}  // namespace pokoran
