/*
 * Checks single attempts of DrawOutcome by scripting their random draws. Each pair holds the range
 * asked for and the value handed back, in the order of the calls, and Finished tells that none is
 * left over. An attempt draws three positions with Random(7), a damping value with Random(10),
 * then what its Mode needs, and last a stop time per reel with Random(30). One that is thrown away
 * still returns true with its stop times drawn, and shows only in GameState staying at Draw; Mode
 * 8 can also end early and return false.
 */
#include <gtest/gtest.h>

#include "machine/outcome_draw.h"
#include "support/scripted_random.h"
#include "support/state_printer.h"

namespace pokoran {
namespace {

using testing::ScriptedRandom;

// Starts from values that a standing attempt has to change: Bet, Reach and SpinPhase must be
// reset, and GameState must leave Draw.
MachineState InMode(int mode) {
    MachineState state;
    state.GameState = GameStates::Draw;
    state.Mode = mode;
    state.Bet = 3;
    state.SpinPhase = SpinPhases::PayOut;
    state.Reach = 2;
    return state;
}

TEST(DrawOutcome, ModeTwoNearMissStandsWithItsStopOffsetsAndTimes) {
    MachineState state = InMode(2);
    ScriptedRandom random({{7, 3},
                           {7, 5},
                           {7, 1},   // positions 3 5 1
                           {10, 4},  // damping test, no match
                           {3, 0},
                           {5, 3},   // near miss forced: entry "060"
                           {12, 7},  // no 0-0-0
                           {3, 1},   // filter applies, reel 1 at 0 stands
                           {30, 12},
                           {30, 0},
                           {30, 29}});
    EXPECT_TRUE(DrawOutcome(state, random));
    EXPECT_TRUE(random.Finished());
    EXPECT_EQ(state.GameState, GameStates::Play);
    EXPECT_EQ(state.Bet, 0);
    EXPECT_EQ(state.SpinPhase, SpinPhases::BetweenGames);
    EXPECT_EQ(state.Reach, 0);
    // Position 0 is stored as 7, so "060" ends as 7 6 7. The offsets fit 40 * index - 10, as 40 *
    // 6 - 10 = 230. The stop times add the last draws to 20, 40 and 60: 20 + 12, 40 + 0 and 60 +
    // 29.
    const int stopIndex[] = {7, 6, 7}, stopOffset[] = {270, 230, 270}, stopTime[] = {32, 40, 89};
    for (int i = 1; i <= ReelCount; ++i) {
        EXPECT_EQ(state.Reels[i].StopIndex, stopIndex[i - 1]) << "reel " << i;
        EXPECT_EQ(state.Reels[i].StopOffset, stopOffset[i - 1]) << "reel " << i;
        EXPECT_EQ(state.Reels[i].StopTime, stopTime[i - 1]) << "reel " << i;
        EXPECT_EQ(state.Reels[i].State, ReelStates::Idle);
    }
}

TEST(DrawOutcome, DampingComparesTheDrawnPositionsNotTheForcedOnes) {
    // Drawn "000" with r < 8 is thrown away even though Mode 1 replaces it with a 1-1-1 member.
    MachineState state = InMode(1);
    ScriptedRandom random({{7, 0},
                           {7, 0},
                           {7, 0},
                           {10, 7},
                           {2, 0},
                           {6, 2},
                           {5, 0},
                           {3, 2},
                           {30, 0},
                           {30, 0},
                           {30, 0}});
    EXPECT_TRUE(DrawOutcome(state, random));
    EXPECT_TRUE(random.Finished());
    // The script was still used to its end, stop times included, so throwing an attempt away does
    // not shorten its draws.
    EXPECT_EQ(state.GameState, GameStates::Draw);
    EXPECT_EQ(state.Reels[1].StopIndex, 1);  // "141" forced, then cell 1 stays 1
    EXPECT_EQ(state.Reels[2].StopIndex, 4);

    // A forced group-0 pattern is never damped: Mode 2, drawn "123", 0-0-0 forced.
    MachineState forced = InMode(2);
    // The 1 from Random(3) skips the near miss, the 0 from Random(12) forces 0-0-0, and member 0
    // of that group is "000". A damping value of 0 would throw away a matching draw, but "123"
    // matches none.
    ScriptedRandom second({{7, 1},
                           {7, 2},
                           {7, 3},
                           {10, 0},
                           {3, 1},
                           {12, 0},
                           {5, 0},
                           {3, 0},
                           {30, 0},
                           {30, 0},
                           {30, 0}});
    EXPECT_TRUE(DrawOutcome(forced, second));
    EXPECT_EQ(forced.GameState, GameStates::Play);
    EXPECT_EQ(forced.Reels[1].StopIndex, 7);
    EXPECT_EQ(forced.Reels[2].StopIndex, 7);
    EXPECT_EQ(forced.Reels[3].StopIndex, 7);
}

TEST(DrawOutcome, FirstReelFilterReadsThePositionAfterForcing) {
    struct Case {
        int mode;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> draws;
        GameStates gameState;
    };
    // The damping value is 9 in all cases, which lets any pattern stand, so the result rests on
    // the filter. In Mode 4 reel 1 is drawn at 0, outside the filtered positions, so a rejection
    // proves that the forced 3 was read.
    const Case cases[] = {
        // Mode 4 forces reel 1 to 3; the filter's Random(3) = 2 lets it stand.
        {4,
         {{7, 0}, {7, 0}, {7, 1}, {10, 9}, {3, 0}, {3, 2}, {30, 0}, {30, 0}, {30, 0}},
         GameStates::Play},
        // ... and Random(3) = 1 throws it away.
        {4,
         {{7, 0}, {7, 0}, {7, 1}, {10, 9}, {3, 0}, {3, 1}, {30, 0}, {30, 0}, {30, 0}},
         GameStates::Draw},
        // Mode 6 applies the filter without drawing for it.
        {6, {{7, 2}, {7, 0}, {7, 1}, {10, 9}, {30, 0}, {30, 0}, {30, 0}}, GameStates::Draw},
        {6, {{7, 5}, {7, 0}, {7, 1}, {10, 9}, {30, 0}, {30, 0}, {30, 0}}, GameStates::Play},
        // Mode 3 forces a 5-5-5 member with reel 1 at 4; filter does not apply (Random(3) = 2).
        {3,
         {{7, 0}, {7, 0}, {7, 1}, {10, 9}, {3, 0}, {5, 0}, {3, 2}, {30, 0}, {30, 0}, {30, 0}},
         GameStates::Play},
        // A Mode outside 1..8 draws like Mode 5.
        {99,
         {{7, 4}, {7, 0}, {7, 1}, {10, 9}, {3, 1}, {30, 0}, {30, 0}, {30, 0}},
         GameStates::Draw},
        {-3,
         {{7, 4}, {7, 0}, {7, 1}, {10, 9}, {3, 2}, {30, 0}, {30, 0}, {30, 0}},
         GameStates::Play},
    };
    for (const Case& c : cases) {
        MachineState state = InMode(c.mode);
        ScriptedRandom random(c.draws);
        EXPECT_TRUE(DrawOutcome(state, random));
        EXPECT_TRUE(random.Finished()) << "mode " << c.mode;
        EXPECT_EQ(state.GameState, c.gameState) << "mode " << c.mode;
    }
}

TEST(DrawOutcome, ModeSevenForcesReelsTwoAndThreeIndependently) {
    MachineState state = InMode(7);
    ScriptedRandom random({{7, 5},
                           {7, 1},
                           {7, 0},
                           {10, 9},
                           {3, 2},
                           {3, 0},
                           {3, 0},
                           {3, 2},
                           {30, 5},
                           {30, 5},
                           {30, 5}});
    EXPECT_TRUE(DrawOutcome(state, random));
    EXPECT_TRUE(random.Finished());
    // Unforced, the drawn 1 and 0 would end as 1 and 7, so 6 and 3 show that both reels were
    // replaced.
    EXPECT_EQ(state.Reels[2].StopIndex, 6);
    EXPECT_EQ(state.Reels[3].StopIndex, 3);
    EXPECT_EQ(state.Reels[3].StopTime, 65);
}

TEST(DrawOutcome, ModeEightEndsTheTickOnAThreeOfAKindPattern) {
    MachineState state = InMode(8);
    // A marker that must survive, since the early end comes before the stop times are set.
    state.Reels[1].StopTime = 44;
    ScriptedRandom random({{7, 1}, {7, 4}, {7, 1}, {10, 9}, {3, 2}});  // "141"
    EXPECT_FALSE(DrawOutcome(state, random));
    EXPECT_TRUE(random.Finished());  // no stop times drawn
    EXPECT_EQ(state.GameState, GameStates::Draw);
    EXPECT_EQ(state.Reels[1].StopTime, 44);

    // A drawn 0 is not yet replaced by 7 after the early end.
    MachineState zero = InMode(8);
    ScriptedRandom second({{7, 0}, {7, 3}, {7, 0}, {10, 9}, {3, 2}});  // "030"
    EXPECT_FALSE(DrawOutcome(zero, second));
    EXPECT_EQ(zero.Reels[1].StopIndex, 0);

    // Reel 1 on a 5 is rejected without ending the tick.
    MachineState five = InMode(8);
    // In Mode 4 a Random(3) of 2 lets reel 1 at 3 stand. Mode 8 rejects it all the same, but goes
    // on to draw the stop times.
    ScriptedRandom third({{7, 3}, {7, 0}, {7, 0}, {10, 9}, {3, 2}, {30, 0}, {30, 0}, {30, 0}});
    EXPECT_TRUE(DrawOutcome(five, third));
    EXPECT_TRUE(third.Finished());
    EXPECT_EQ(five.GameState, GameStates::Draw);
}

TEST(DrawOutcome, ZeroBecomesSevenAndStopTimesSpanTheirRanges) {
    MachineState state = InMode(5);
    // The values 29 and 0 are the ends of Random(30), so reel 1 can reach 49 while reel 2 starts
    // at 40. The ranges overlap, and a later reel can get the smaller time, as here.
    ScriptedRandom random({{7, 0}, {7, 1}, {7, 6}, {10, 9}, {3, 2}, {30, 29}, {30, 0}, {30, 29}});
    EXPECT_TRUE(DrawOutcome(state, random));
    EXPECT_EQ(state.Reels[1].StopIndex, 7);
    EXPECT_EQ(state.Reels[1].StopOffset, 270);
    EXPECT_EQ(state.Reels[2].StopOffset, 30);
    EXPECT_EQ(state.Reels[3].StopOffset, 230);
    EXPECT_EQ(state.Reels[1].StopTime, 49);
    EXPECT_EQ(state.Reels[2].StopTime, 40);
    EXPECT_EQ(state.Reels[3].StopTime, 89);
}

TEST(ForcePattern, SetsAllThreePositionsFromTheGroupMember) {
    MachineState state;
    // The script offers one draw, the member, where 4 is the last of five. The group is the
    // argument 3, and the pattern is "126".
    ScriptedRandom random({{5, 4}});
    ForcePattern(state, random, 3);
    EXPECT_EQ(state.Reels[1].StopIndex, 1);
    EXPECT_EQ(state.Reels[2].StopIndex, 2);
    EXPECT_EQ(state.Reels[3].StopIndex, 6);
}

}  // namespace
}  // namespace pokoran
