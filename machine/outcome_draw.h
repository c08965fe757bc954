#pragma once

#include <array>
#include <cstdint>

#include "machine/machine_state.h"
#include "machine/random.h"

namespace pokoran {

// Thirty forced stop combinations (reel 1, 2, 3 positions), six groups of five: 0-0-0,
// the 0-0-4 near miss, 1-1-1, 2-2-2, 3-3-3 and 5-5-5. Member k of a group places its
// combination on payline 2, 1, 3, 4, 5 for k = 0..4.
using StopPattern = std::array<std::int32_t, ReelCount>;

namespace PatternGroups {
enum Group : int {
    ZeroWin = 0,
    ZeroNearMiss = 1,
    OneWin = 2,
    TwoWin = 3,
    ThreeWin = 4,
    FiveWin = 5,
};
inline constexpr int Count = 6;
inline constexpr int Members = 5;
}  // namespace PatternGroups

extern const std::array<StopPattern, PatternGroups::Count * PatternGroups::Members> StopPatterns;

// Sets the three stop positions to a random member of the group.
void ForcePattern(MachineState& state, RandomSource& random, int group);

// One attempt of the outcome draw. Leaves GameState 2 when the attempt stands and 1 when it
// is thrown away. Returns false when a Mode-8 rejection ends the tick at once (no sound step).
bool DrawOutcome(MachineState& state, RandomSource& random);
inline bool DrawOutcome(MachineState& state) {
    return DrawOutcome(state, state.RandSeed);
}

}  // namespace pokoran
