#pragma once

#include <array>
#include <cstdint>

#include "screens/screens.h"

namespace pokoran::screens {

// Lamp patterns for lines 1..5 (element 0 unused) as the frame shows them: Lamps, except that
// between games and during the payout a winning line's lamp is unlit for 10 ticks in 30.
std::array<std::int32_t, LineCount + 1> ShownLampPatterns(const MachineState& state);

// The play frame, after the tick's game steps: reel windows, board pattern `boardPattern`,
// lamps, coin and payout numbers, the diagnostics line. Never clears the back surface.
void DrawPlayScreen(const FrameTools& tools, const MachineState& state, std::int32_t boardPattern);

}  // namespace pokoran::screens
