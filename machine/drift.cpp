#include "machine/drift.h"

#include <cstdint>

namespace pokoran {

void DriftMode(MachineState& state, RandomSource& random) {
    if (random.Random(200) == 0) {
        state.Reels[3].Offset += 1;
    }

    // 64-bit: a Setting read from a hand-edited coin file may be any 32-bit value.
    const std::int64_t fallChance = (static_cast<std::int64_t>(state.Setting) + 7) * state.Bet;
    if (static_cast<std::int64_t>(random.Random(1000)) < fallChance && state.Mode > 2) {
        state.Mode -= 1;
        if (state.Mode == 2) {
            state.Reels[2].Offset += 1;
        }
    }

    if (static_cast<std::int64_t>(random.Random(100)) < state.Bet && state.Mode < ModeCount) {
        state.Mode += 1;
        if (state.Mode == 2 && random.Random(2) == 0) {
            state.Mode = 1;
        }
        if (state.Mode == 2) {
            state.Reels[2].Offset += 1;
        }
    }

    if (random.Random(1000) == 0) {
        state.Mode = ModeCount;
    }

    if (static_cast<std::int64_t>(random.Random(5000)) <= state.Bet) {
        state.Mode = 1;
    }
}

}  // namespace pokoran
