#pragma once

#include <array>
#include <cstdint>

#include "machine/machine_state.h"
#include "machine/random.h"

namespace pokoran {

inline constexpr int WindowRows = 3;

// Rows per line for reels 1, 2, 3 (0 top, 1 middle, 2 bottom), lines 1..5.
extern const std::array<std::array<int, ReelCount>, LineCount + 1> Paylines;

// The nine symbols the drawn stop positions show: [reel 1..3][row 0..2].
using ReelWindow = std::array<std::array<std::int32_t, WindowRows>, ReelCount + 1>;
ReelWindow ReadWindow(const MachineState& state);

// Settles one payline against the fixed outcome: prize, winning line, reach and third-reel
// delay, and the temperament changes of 0-0-0 and 4-4-4.
void EvaluateLine(MachineState& state, RandomSource& random, std::int32_t first,
                  std::int32_t second, std::int32_t third, int line);

// EvaluateLine for line 1 and every further line the bet covers, in line order.
void EvaluateBetLines(MachineState& state, RandomSource& random);

}  // namespace pokoran
