/*
 * Plays whole games with a seeded Simulation and holds its counts against figures computed
 * exactly. PlayGame returns the result of one game, while the Simulation keeps tallies by mode,
 * blocks of consecutive games and the machine's state; the tests check that these views add up to
 * the same totals. Summarise turns the tallies into estimates with intervals, which must cover the
 * exact sheet. Seeds are fixed, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tools/simulate.h"

namespace pokoran::lab {
namespace {

// Both bounds are inclusive, so an interval that just touches the exact value passes. The checks
// are non-fatal: one missed figure is reported with its measured value and the remaining figures
// are still compared.
void ExpectCovers(const Estimate& e, const std::string& what) {
    EXPECT_LE(e.Low, e.Exact) << what << ": measured " << e.Value;
    EXPECT_GE(e.High, e.Exact) << what << ": measured " << e.Value;
}

// Every figure measured over real games lies within its interval of the exact value. The
// level is 99.9 % so that the sixty-odd intervals hold together for any seed; the widths are
// checked too, so that a broken interval cannot pass by being huge.
TEST(Simulation, ModestRunAgreesWithTheExactSheet) {
    SimulationOptions options;
    options.Seed = 20240601;
    Simulation simulation(options);
    for (int game = 0; game < 40000; ++game) {
        simulation.PlayGame();
    }
    const SimulatedSheet sheet = Summarise(simulation, ComputeParSheet(5), 0.999);
    EXPECT_EQ(sheet.Games, 40000);
    std::int64_t games = 0;
    for (const SimulatedMode& m : sheet.Modes) {
        const std::string mode = "Mode " + std::to_string(m.Mode) + " ";
        // Stops the test at a mode with too few games, since the interval and width checks below
        // mean little on a thin sample.
        ASSERT_GT(m.Games, 1000) << mode;
        games += m.Games;
        ExpectCovers(m.Attempts, mode + "attempts");
        ExpectCovers(m.ZeroWinChance, mode + "0-0-0 win");
        ExpectCovers(m.Reach2Chance, mode + "Reach 2");
        ExpectCovers(m.PrizeChance, mode + "any prize");
        ExpectCovers(m.Payout, mode + "payout");
        ExpectCovers(m.Return, mode + "return");
        // Widths are judged relative to the exact value: with an exact 4 attempts, the interval
        // must be narrower than 0.4.
        EXPECT_LT(m.Attempts.High - m.Attempts.Low, 0.1 * m.Attempts.Exact) << mode;
        EXPECT_LT(m.PrizeChance.High - m.PrizeChance.Low, 0.25 * m.PrizeChance.Exact) << mode;
    }
    // Each game belongs to one mode, so the games by mode must add up to the whole run with none
    // lost or counted twice.
    EXPECT_EQ(games, sheet.Games);
    EXPECT_EQ(sheet.Batches, 32);
    for (int k = 0; k < 8; ++k) {
        ExpectCovers(sheet.ModeShare[k], "share of Mode " + std::to_string(k + 1));
        ExpectCovers(sheet.ReturnBySetting[k], "return at Setting " + std::to_string(k + 1));
    }
    ExpectCovers(sheet.Return, "return");
    EXPECT_LT(sheet.Return.High - sheet.Return.Low, 0.5 * sheet.Return.Exact);
}

TEST(Simulation, GamesArePlayedThroughTheTickAsAPlayerWould) {
    for (int bet : {1, 3, 5}) {
        SimulationOptions options;
        options.Bet = bet;
        options.Seed = 99;
        options.Setting = 3;
        options.Mode = 2;
        Simulation simulation(options);
        // The first game is kept apart because only it is held to the Mode and Setting asked for.
        // The loop then starts at 1, giving 300 games in all.
        const PlayedGame first = simulation.PlayGame();
        EXPECT_EQ(first.Mode, 2);
        EXPECT_EQ(first.Setting, 3);
        std::int64_t attempts = first.Attempts;
        for (int game = 1; game < 300; ++game) {
            const PlayedGame played = simulation.PlayGame();
            EXPECT_GE(played.Attempts, 1);
            // The coins the payout ticks handed over are the win the tick settled.
            EXPECT_EQ(played.Payout, played.Settled) << "bet " << bet << " game " << game;
            attempts += played.Attempts;
        }
        const MachineState& state = simulation.State();
        EXPECT_EQ(state.GameState, GameStates::Draw);
        EXPECT_EQ(state.LastBet, bet);
        EXPECT_EQ(simulation.GamesPlayed(), 300);
        // Attempts are tallied under the mode of their game, so the sum runs over the modes before
        // it is compared with the total gathered game by game.
        std::int64_t tallied = 0;
        for (const ModeTally& t : simulation.ByMode()) {
            tallied += t.Attempts;
        }
        EXPECT_EQ(tallied, attempts);
    }
}

TEST(Simulation, SameSeedSameGames) {
    SimulationOptions options;
    options.Bet = 2;
    options.Seed = 5;
    Simulation a(options);
    Simulation b(options);
    for (int game = 0; game < 200; ++game) {
        a.PlayGame();
        b.PlayGame();
    }
    // The whole machine state is compared for equal seeds. For different seeds only the
    // generator's state is, because other fields could coincide.
    EXPECT_EQ(a.State(), b.State());
    EXPECT_EQ(a.ByMode()[0].Payout, b.ByMode()[0].Payout);
    options.Seed = 6;
    Simulation c(options);
    for (int game = 0; game < 200; ++game) {
        c.PlayGame();
    }
    EXPECT_NE(a.State().RandSeed, c.State().RandSeed);
}

TEST(Simulation, LongRunBlocksKeepEveryGameInOrder) {
    SimulationOptions options;
    options.Seed = 3;
    Simulation simulation(options);
    std::int64_t payout = 0;
    for (int game = 0; game < 70000; ++game) {  // enough to merge the blocks once
        payout += simulation.PlayGame().Payout;
    }
    const std::vector<GameBlock> blocks = simulation.Blocks();
    std::int64_t games = 0;
    std::int64_t paid = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Only the last block may be partly filled. With 128 games a block, 70000 games make 546
        // full blocks (69888 games) and a last one of 112.
        if (i + 1 < blocks.size()) {
            EXPECT_EQ(blocks[i].Games, 128) << "block " << i;
        }
        // Within a block, the split by mode and the split by setting each have to account for
        // every game, and the payouts by setting for the block's whole payout.
        std::int64_t byMode = 0;
        std::int64_t bySetting = 0;
        std::int64_t paidBySetting = 0;
        for (int k = 0; k < 8; ++k) {
            byMode += blocks[i].GamesByMode[k];
            bySetting += blocks[i].GamesBySetting[k];
            paidBySetting += blocks[i].PayoutBySetting[k];
        }
        EXPECT_EQ(byMode, blocks[i].Games);
        EXPECT_EQ(bySetting, blocks[i].Games);
        EXPECT_EQ(paidBySetting, blocks[i].Payout);
        games += blocks[i].Games;
        paid += blocks[i].Payout;
    }
    EXPECT_EQ(games, 70000);
    EXPECT_EQ(paid, payout);
}

TEST(Simulation, IntervalHelpers) {
    EXPECT_NEAR(NormalQuantile(0.975), 1.959964, 1e-6);
    // The 31 degrees of freedom are one fewer than the 32 batches expected of the summary above.
    EXPECT_NEAR(StudentQuantile(0.975, 31), 2.0395, 1e-3);
    EXPECT_NEAR(StudentQuantile(0.975, 10), 2.2281, 2e-3);
    // For 5 of 10 the centre is 0.5 and the half-width about 0.2634, hence 0.2366 and 0.7634. For
    // 0 of 10 the upper end is z²/(n + z²) = 3.8415/13.8415, about 0.2775.
    const auto [low, high] = WilsonInterval(5, 10, 1.959964);
    EXPECT_NEAR(low, 0.2366, 1e-4);
    EXPECT_NEAR(high, 0.7634, 1e-4);
    const auto [none, some] = WilsonInterval(0, 10, 1.959964);
    EXPECT_NEAR(none, 0.0, 1e-12);
    EXPECT_NEAR(some, 0.2775, 1e-4);
    // Without trials there is no proportion to estimate, so the bound is NaN and callers have to
    // allow for it.
    EXPECT_TRUE(std::isnan(WilsonInterval(0, 0, 1.96).first));
}

TEST(Simulation, RejectsImpossibleOptions) {
    // The refusal comes from the constructor, so no game can be played on such options.
    EXPECT_THROW(Simulation(SimulationOptions{5, 1, 3, std::nullopt}), std::invalid_argument);
}

}  // namespace
}  // namespace pokoran::lab
