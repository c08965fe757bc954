#include <gtest/gtest.h>

#include "machine/drift.h"
#include "support/scripted_random.h"
#include "support/state_printer.h"

namespace pokoran {
namespace {

using testing::ScriptedRandom;

struct DriftCase {
    const char* name;
    int setting, bet, mode;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> draws;
    int modeAfter, reel2Nudge, reel3Nudge;
};

TEST(DriftMode, StepsInOrderWithTheirThresholds) {
    const DriftCase cases[] = {
        {"nothing fires",
         4,
         5,
         5,
         {{200, 1}, {1000, 999}, {100, 99}, {1000, 1}, {5000, 6}},
         5,
         0,
         0},
        {"reel 3 nudge",
         4,
         5,
         5,
         {{200, 0}, {1000, 999}, {100, 99}, {1000, 1}, {5000, 6}},
         5,
         0,
         1},
        {"fall at setting 8 bet 5: 74 fires",
         8,
         5,
         5,
         {{200, 1}, {1000, 74}, {100, 99}, {1000, 1}, {5000, 6}},
         4,
         0,
         0},
        {"fall at setting 8 bet 5: 75 does not",
         8,
         5,
         5,
         {{200, 1}, {1000, 75}, {100, 99}, {1000, 1}, {5000, 6}},
         5,
         0,
         0},
        {"fall at setting 1 bet 1: 7 fires",
         1,
         1,
         5,
         {{200, 1}, {1000, 7}, {100, 99}, {1000, 1}, {5000, 6}},
         4,
         0,
         0},
        {"fall to 2 nudges reel 2",
         4,
         5,
         3,
         {{200, 1}, {1000, 0}, {100, 99}, {1000, 1}, {5000, 6}},
         2,
         1,
         0},
        {"never below 2", 4, 5, 2, {{200, 1}, {1000, 0}, {100, 99}, {1000, 1}, {5000, 6}}, 2, 0, 0},
        {"fall then rise: nudge kept",
         4,
         5,
         3,
         {{200, 1}, {1000, 0}, {100, 4}, {1000, 1}, {5000, 6}},
         3,
         1,
         0},
        {"rise from 1 to 2, coin flip keeps 1",
         4,
         5,
         1,
         {{200, 1}, {1000, 999}, {100, 0}, {2, 0}, {1000, 1}, {5000, 6}},
         1,
         0,
         0},
        {"rise from 1 to 2 stays, nudge",
         4,
         5,
         1,
         {{200, 1}, {1000, 999}, {100, 0}, {2, 1}, {1000, 1}, {5000, 6}},
         2,
         1,
         0},
        {"rise stops at 8",
         4,
         5,
         8,
         {{200, 1}, {1000, 999}, {100, 0}, {1000, 1}, {5000, 6}},
         8,
         0,
         0},
        {"rise threshold is the bet",
         4,
         1,
         5,
         {{200, 1}, {1000, 999}, {100, 1}, {1000, 1}, {5000, 6}},
         5,
         0,
         0},
        {"step 4 to 8", 4, 5, 3, {{200, 1}, {1000, 999}, {100, 99}, {1000, 0}, {5000, 6}}, 8, 0, 0},
        {"step 5: bet + 1 values",
         4,
         5,
         8,
         {{200, 1}, {1000, 999}, {100, 99}, {1000, 0}, {5000, 5}},
         1,
         0,
         0},
        {"step 5 at bet 1: 2 misses",
         4,
         1,
         8,
         {{200, 1}, {1000, 999}, {100, 99}, {1000, 1}, {5000, 2}},
         8,
         0,
         0},
        {"mode 0 from a file rises to 1 without a flip",
         4,
         5,
         0,
         {{200, 1}, {1000, 0}, {100, 0}, {1000, 1}, {5000, 6}},
         1,
         0,
         0},
        {"huge setting cannot overflow",
         2147483647,
         5,
         6,
         {{200, 1}, {1000, 999}, {100, 99}, {1000, 1}, {5000, 6}},
         5,
         0,
         0},
        {"mode above 8 only falls",
         4,
         5,
         99,
         {{200, 1}, {1000, 0}, {100, 0}, {1000, 1}, {5000, 6}},
         98,
         0,
         0},
    };
    for (const DriftCase& c : cases) {
        MachineState state;
        state.Setting = c.setting;
        state.Bet = c.bet;
        state.Mode = c.mode;
        state.Reels[2].Offset = 110;
        state.Reels[3].Offset = 190;
        ScriptedRandom random(c.draws);
        DriftMode(state, random);
        EXPECT_TRUE(random.Finished()) << c.name;
        EXPECT_EQ(state.Mode, c.modeAfter) << c.name;
        EXPECT_EQ(state.Reels[2].Offset, 110 + c.reel2Nudge) << c.name;
        EXPECT_EQ(state.Reels[3].Offset, 190 + c.reel3Nudge) << c.name;
    }
}

}  // namespace
}  // namespace pokoran
