/*
 * Checks how stopped reels turn into prizes. StartedAt builds a machine with given stop positions,
 * bet and mode; ReadWindow turns the positions into visible symbols, EvaluateBetLines scores the
 * lines that were bet, and EvaluateLine scores a single line from three symbols. Results are read
 * back from the state: the pending payout, the hit flags, Reach and the stop time of reel 3.
 * Random numbers come from a script, so a test also fixes how many are drawn and from which range.
 */
#include <gtest/gtest.h>

#include "machine/paylines.h"
#include "support/scripted_random.h"
#include "support/state_printer.h"

namespace pokoran {
namespace {

using testing::ScriptedRandom;

// Reels are indexed from 1. StopTime 70 and Offset 150 are the baselines for the expectations: a
// StopTime of 110 means a delay of 40, and 150 a delay of 80.
MachineState StartedAt(int r1, int r2, int r3, int bet, int mode) {
    MachineState state;
    state.GameState = GameStates::Play;
    state.Reels[1].StopIndex = r1;
    state.Reels[2].StopIndex = r2;
    state.Reels[3].StopIndex = r3;
    state.Reels[3].StopTime = 70;
    state.Reels[3].Offset = 150;
    state.Bet = bet;
    state.Mode = mode;
    state.Setting = 4;
    return state;
}

TEST(ReadWindow, ShowsTheStripCellsFromTheStopIndex) {
    // Position 7 shows the same symbols as position 0 would.
    const ReelWindow window = ReadWindow(StartedAt(7, 2, 5, 5, 5));
    EXPECT_EQ(window[1], (std::array<std::int32_t, 3>{0, 1, 4}));
    EXPECT_EQ(window[2], (std::array<std::int32_t, 3>{3, 2, 1}));
    EXPECT_EQ(window[3], (std::array<std::int32_t, 3>{5, 2, 0}));
}

TEST(EvaluateBetLines, EachBetLinePaysItsPrizeAndUnbetLinesPayNothing) {
    MachineState state = StartedAt(2, 2, 5, 5, 5);
    ScriptedRandom none({});
    EvaluateBetLines(state, none);
    EXPECT_EQ(state.PendingPayout, 29);
    EXPECT_EQ(state.LineHit, (std::array<std::int32_t, 6>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(state.Reach, 1);
    EXPECT_EQ(state.Reels[3].StopTime, 110);

    MachineState one = StartedAt(2, 2, 5, 1, 5);
    EvaluateBetLines(one, none);
    EXPECT_EQ(one.PendingPayout, 25);
    EXPECT_EQ(one.LineHit, (std::array<std::int32_t, 6>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(one.Reach, 1);
    EXPECT_EQ(one.Reels[3].StopTime, 110);
}

TEST(EvaluateBetLines, FourFourFourInModeOneMostlyRedrawsModeAndSetting) {
    MachineState state = StartedAt(7, 7, 2, 5, 1);
    // Each pair holds the range asked for and the number handed out. A 7 out of 10 still leads to
    // a redraw, so two more numbers follow, from 6 and from 8.
    ScriptedRandom random({{10, 7}, {6, 2}, {8, 0}});
    EvaluateBetLines(state, random);
    EXPECT_TRUE(random.Finished());
    EXPECT_EQ(state.PendingPayout, 5);
    EXPECT_EQ(state.LineHit, (std::array<std::int32_t, 6>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(state.Reach, 2);
    EXPECT_EQ(state.Reels[3].StopTime, 150);
    EXPECT_EQ(state.Mode, 5);
    EXPECT_EQ(state.Setting, 1);

    // Two times in ten the mode survives, and no further numbers are drawn.
    MachineState kept = StartedAt(7, 7, 2, 5, 1);
    ScriptedRandom keep({{10, 8}});
    EvaluateBetLines(kept, keep);
    EXPECT_TRUE(keep.Finished());
    EXPECT_EQ(kept.Mode, 1);
    EXPECT_EQ(kept.Setting, 4);
}

TEST(EvaluateBetLines, ZeroZeroZeroOnTheTopRowCountsOnlyWhenLineTwoIsBet) {
    MachineState state = StartedAt(7, 7, 7, 5, 6);
    // This win draws one number from 3. It also moves the mode from 6 to 1 and reel 3 by one step,
    // from 150 to 151.
    ScriptedRandom random({{3, 1}});
    EvaluateBetLines(state, random);
    EXPECT_TRUE(random.Finished());
    EXPECT_EQ(state.PendingPayout, 200);
    EXPECT_EQ(state.LineHit, (std::array<std::int32_t, 6>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(state.Reach, 2);
    EXPECT_EQ(state.Reels[3].StopTime, 150);
    EXPECT_EQ(state.Mode, 1);
    EXPECT_EQ(state.Reels[3].Offset, 151);

    // With one line bet the top row is not evaluated, so the same symbols leave payout, Reach,
    // mode, offset and stop time as they were.
    MachineState one = StartedAt(7, 7, 7, 1, 6);
    ScriptedRandom none({});
    EvaluateBetLines(one, none);
    EXPECT_EQ(one.PendingPayout, 0);
    EXPECT_EQ(one.Reach, 0);
    EXPECT_EQ(one.Mode, 6);
    EXPECT_EQ(one.Reels[3].Offset, 150);
    EXPECT_EQ(one.Reels[3].StopTime, 70);
}

TEST(EvaluateLine, EveryKindOfLine) {
    struct Case {
        int first, second, third;
        int prize, reach, delay;
    };
    // A 5 counts only from the left: 5, 5, 0 pays 4 and 5, 0, 0 pays 2, but 1, 5, 5 pays nothing.
    // Reach depends on the first two symbols alone, so 3, 3, 1 delays reel 3 without paying.
    const Case cases[] = {
        {1, 1, 1, 50, 1, 40}, {2, 2, 2, 25, 1, 40}, {3, 3, 3, 15, 1, 40}, {4, 4, 4, 5, 1, 40},
        {5, 5, 5, 10, 1, 40}, {5, 5, 0, 4, 1, 40},  {5, 1, 5, 2, 0, 0},   {5, 0, 0, 2, 0, 0},
        {0, 0, 4, 0, 2, 80},  {3, 3, 1, 0, 1, 40},  {1, 5, 5, 0, 0, 0},   {0, 4, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // In mode 5 the 4, 4, 4 line draws no numbers, which lets the whole table run on an empty
        // script.
        MachineState state = StartedAt(1, 1, 1, 5, 5);
        ScriptedRandom none({});
        EvaluateLine(state, none, c.first, c.second, c.third, 4);
        const std::string label =
            std::to_string(c.first) + std::to_string(c.second) + std::to_string(c.third);
        EXPECT_EQ(state.PendingPayout, c.prize) << label;
        EXPECT_EQ(state.LineHit[4], c.prize > 0 ? 1 : 0) << label;
        EXPECT_EQ(state.Reach, c.reach) << label;
        EXPECT_EQ(state.Reels[3].StopTime, 70 + c.delay) << label;
        EXPECT_EQ(state.Mode, 5) << label;
    }
}

TEST(EvaluateLine, ReachIsSetOnceButEveryZeroPairDelaysAgain) {
    MachineState state = StartedAt(1, 1, 1, 5, 5);
    ScriptedRandom none({});
    EvaluateLine(state, none, 2, 2, 1, 1);
    // A second pair adds no delay once Reach is set. The zero pair after it still adds 40 and
    // raises Reach to 2, giving 70 + 40 + 0 + 40 = 150.
    EvaluateLine(state, none, 3, 3, 1, 2);
    EXPECT_EQ(state.Reach, 1);
    EXPECT_EQ(state.Reels[3].StopTime, 110);
    EvaluateLine(state, none, 0, 0, 1, 3);
    EXPECT_EQ(state.Reach, 2);
    EXPECT_EQ(state.Reels[3].StopTime, 150);
}

}  // namespace
}  // namespace pokoran
