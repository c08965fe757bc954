#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <sstream>

#include "machine/drift.h"
#include "support/state_printer.h"
#include "tools/choice_tree.h"
#include "tools/par_sheet.h"
#include "tools/svg_chart.h"

namespace pokoran::lab {
namespace {

const ParSheet& BetFiveSheet() {
    static const ParSheet sheet = ComputeParSheet(5);
    return sheet;
}

double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

TEST(ParSheet, ModeFiguresAtBetFiveToTheDigitsShown) {
    struct Row {
        double attempts, zeroWin, reach2, prize, payout, ret;  // per cent where the table is
    };
    const Row table[8] = {
        {1.40, 11.60, 28.3, 61.4, 33.85, 677}, {1.25, 10.37, 53.4, 43.1, 23.05, 461},
        {1.76, 0.34, 9.2, 46.9, 5.30, 106},    {1.76, 0.34, 9.2, 46.9, 3.87, 77},
        {1.45, 0.42, 11.4, 34.3, 3.82, 76},    {1.82, 0.53, 14.4, 17.2, 3.41, 68},
        {1.45, 1.86, 27.1, 36.4, 6.22, 124},   {1.92, 0.56, 15.1, 13.1, 1.74, 35},
    };
    const ParSheet& sheet = BetFiveSheet();
    ASSERT_EQ(sheet.Bet, 5);
    for (int i = 0; i < 8; ++i) {
        const ModeFigures& f = sheet.Modes[i];
        const Row& row = table[i];
        SCOPED_TRACE("Mode " + std::to_string(i + 1));
        EXPECT_EQ(f.Mode, i + 1);
        EXPECT_DOUBLE_EQ(Rounded(f.Attempts, 2), row.attempts);
        EXPECT_DOUBLE_EQ(Rounded(100 * f.ZeroWinChance, 2), row.zeroWin);
        EXPECT_DOUBLE_EQ(Rounded(100 * f.Reach2Chance, 1), row.reach2);
        EXPECT_DOUBLE_EQ(Rounded(100 * f.PrizeChance, 1), row.prize);
        EXPECT_DOUBLE_EQ(Rounded(f.Payout, 2), row.payout);
        EXPECT_DOUBLE_EQ(Rounded(100 * f.Return, 0), row.ret);
        EXPECT_DOUBLE_EQ(f.Return, f.Payout / 5);
    }
}

TEST(ParSheet, LongRunSharesAndReturnsAtBetFive) {
    const LongRunFigures& run = BetFiveSheet().LongRun;
    const double shares[8] = {11.9, 6.0, 10.8, 13.5, 14.6, 14.4, 13.6, 15.3};
    double total = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(Rounded(100 * run.ModeShare[i], 1), shares[i]) << "Mode " << i + 1;
        total += run.ModeShare[i];
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(Rounded(100 * run.Return, 0), 173);
    EXPECT_DOUBLE_EQ(Rounded(100 * run.ReturnBySetting[0], 0), 154);
    EXPECT_DOUBLE_EQ(Rounded(100 * run.ReturnBySetting[7], 0), 197);
    for (int s = 1; s < 8; ++s) {
        EXPECT_GT(run.ReturnBySetting[s], run.ReturnBySetting[s - 1]) << "Setting " << s + 1;
    }
    // The overall return is the settings' returns weighted by their games.
    EXPECT_GT(run.Return, run.ReturnBySetting[0]);
    EXPECT_LT(run.Return, run.ReturnBySetting[7]);
}

// Mode 5 at bet 1, by hand. No forcing: the 343 drawn positions are equally likely. An
// attempt with reel 1 at 2..4 (147 of them, none among the damped patterns) stands when the
// filter's Random(3) gives 2, weight 1/3; one of the ten group-0/1 patterns stands when
// Random(10) gives 8 or 9, weight 1/5; the other 186 always stand. Standing weight: 49 + 2 +
// 186 = 237 of 343. Only the middle row counts; by position (1..6, and 0 shown as 7) the
// middle symbols are reel 1: 4 2 5 3 4 0 | 1, reel 2: 3 2 1 5 4 0 | 4, reel 3: 4 3 4 5 2 0 | 1.
TEST(ParSheet, ModeFiveAtBetOneByHand) {
    const ModeFigures f = ComputeParSheet(1).Modes[4];
    const double stand = 237;
    EXPECT_NEAR(f.Attempts, 343.0 / 237.0, 1e-12);
    // 0-0-0: "666", a damped pattern.
    EXPECT_NEAR(f.ZeroWinChance, 0.2 / stand, 1e-12);
    // 0-0 on reels 1 and 2: "66x", of which "666" and "661" are damped.
    EXPECT_NEAR(f.Reach2Chance, (5 + 2 * 0.2) / stand, 1e-12);
    // Reel 1 at 3 shows 5 (49 positions at 1/3); 1-1-1 "030"; 2-2-2 "225" and 3-3-3 "412" at
    // 1/3; 4-4-4 from reel 1 at 1 or 5, reel 2 at 5 or 0, reel 3 at 1 or 3 (eight); "666".
    EXPECT_NEAR(f.PrizeChance, (49.0 / 3 + 1 + 2.0 / 3 + 8 + 0.2) / stand, 1e-12);
    // Reel 1 at 3 pays 2, 4 with reel 2 at 4 (5-5), 10 for "344" (5-5-5).
    const double fives = (49 * 2 + 7 * 2 + 6) / 3.0;
    const double payout = fives + 50 + 25 / 3.0 + 15 / 3.0 + 8 * 5 + 200 * 0.2;
    EXPECT_NEAR(f.Payout, payout / stand, 1e-12);
    EXPECT_NEAR(f.Return, payout / stand, 1e-12);
}

TEST(ChoiceTree, FullAndMergedWalksGiveExactChances) {
    // Random(30) is unread; Random(4) then, on 0, Random(3) decides the Mode.
    const RuleCode code = [](MachineState& state, RandomSource& random) {
        random.Random(30);
        if (random.Random(4) == 0) {
            state.Mode = static_cast<std::int32_t>(random.Random(3)) + 1;
        } else {
            state.Mode = 9;
        }
        state.Reels[1].Offset += static_cast<std::int32_t>(random.Random(2));
    };
    for (bool merge : {false, true}) {
        ChoiceTreeOptions options;
        options.MergePaths = merge;
        options.UnreadSizes = {30};
        std::map<int, double> byMode;
        for (const Ending& ending : EnumerateChoices(MachineState{}, code, options)) {
            byMode[ending.State.Mode] += ending.Chance;
        }
        const std::map<int, double> expected = {
            {1, 1.0 / 12}, {2, 1.0 / 12}, {3, 1.0 / 12}, {9, 0.75}};
        ASSERT_EQ(byMode.size(), expected.size()) << "merged " << merge;
        for (const auto& [mode, chance] : expected) {
            EXPECT_NEAR(byMode[mode], chance, 1e-15) << "merged " << merge << " Mode " << mode;
        }
    }
}

// The merged walk is exact where the code keeps no drawn value in a local past its next draw:
// DrawOutcome in the Modes without a drawn forcing group agrees with the full tree. Mode 1
// holds its group in a local while drawing the member, and there merging goes wrong, which
// is why the sheet walks the draw in full.
TEST(ChoiceTree, MergedWalkOfTheDrawAgreesWithTheFullTreeOnlyWithoutModeOnesLocal) {
    for (int mode : {1, 3, 4, 7, 8}) {
        std::map<StateKey, double> full;
        for (const Ending& e : DrawAttemptEndings(mode, false)) {
            full[KeyOf(e.State)] += e.Chance;
        }
        std::map<StateKey, double> merged;
        for (const Ending& e : DrawAttemptEndings(mode, true)) {
            merged[KeyOf(e.State)] += e.Chance;
        }
        double largestDifference = full.size() == merged.size() ? 0.0 : 1.0;
        for (const auto& [key, chance] : full) {
            const auto it = merged.find(key);
            largestDifference = std::max(
                largestDifference, std::fabs(chance - (it == merged.end() ? 0.0 : it->second)));
        }
        if (mode == 1) {
            EXPECT_GT(largestDifference, 1e-3);
        } else {
            EXPECT_LT(largestDifference, 1e-14) << "Mode " << mode;
        }
    }
}

TEST(ParSheet, DriftChancesByHand) {
    struct Case {
        int mode, setting, bet;
        std::map<int, double> expected;
    };
    const double keep5 = (1 - 0.001) * (1 - 6.0 / 5000);  // steps 4 and 5 fire at bet 5
    const double keep1 = (1 - 0.001) * (1 - 2.0 / 5000);  // at bet 1
    const double down = 0.075, up = 0.05;                 // Setting 8 at bet 5
    const double down1 = 0.008, up1 = 0.01;               // Setting 1 at bet 1
    const Case cases[] = {
        // From Mode 1 only a rise to 2 that survives the coin flip, or step 4, leaves it.
        {1,
         3,
         5,
         {{2, 0.05 / 2 * keep5},
          {8, 0.001 * (1 - 6.0 / 5000)},
          {1, 1 - 0.05 / 2 * keep5 - 0.001 * (1 - 6.0 / 5000)}}},
        {5,
         8,
         5,
         {{4, down * (1 - up) * keep5},
          {6, (1 - down) * up * keep5},
          {5, (down * up + (1 - down) * (1 - up)) * keep5},
          {8, 0.001 * (1 - 6.0 / 5000)},
          {1, 6.0 / 5000}}},
        {3,
         1,
         1,
         {{2, down1 * (1 - up1) * keep1},
          {4, (1 - down1) * up1 * keep1},
          {3, (down1 * up1 + (1 - down1) * (1 - up1)) * keep1},
          {8, 0.001 * (1 - 2.0 / 5000)},
          {1, 2.0 / 5000}}},
    };
    for (const Case& c : cases) {
        MachineState start;
        start.Mode = c.mode;
        start.Setting = c.setting;
        start.Bet = c.bet;
        const auto chance = ModeAfterDrift(start);
        for (int mode = 1; mode <= 8; ++mode) {
            const auto it = c.expected.find(mode);
            EXPECT_NEAR(chance[mode], it == c.expected.end() ? 0.0 : it->second, 1e-14)
                << "from Mode " << c.mode << " Setting " << c.setting << " bet " << c.bet
                << " to Mode " << mode;
        }
    }
}

// The sheet walks the drift once per (Mode, Setting, bet); that holds only while DriftMode
// reads nothing else.
TEST(ParSheet, DriftDependsOnModeSettingAndBetAlone) {
    MachineState plain;
    plain.Mode = 4;
    plain.Setting = 6;
    plain.Bet = 3;
    MachineState busy = plain;
    busy.GameState = GameStates::Play;
    busy.Coins = 77;
    busy.SpinPhase = 1;
    busy.PendingPayout = 200;
    busy.Reach = 2;
    busy.LastBet = 3;
    busy.LineHit[2] = 1;
    for (int i = 1; i <= ReelCount; ++i) {
        busy.Reels[i] = {i, ReelStates::Accelerating, 150 + i, 3, 110, 40 * i, 7};
    }
    EXPECT_EQ(ModeAfterDrift(plain), ModeAfterDrift(busy));
}

TEST(ParSheet, JsonCarriesEveryFigureUnrounded) {
    const ParSheet& sheet = BetFiveSheet();
    std::ostringstream out;
    WriteParJson(sheet, out);
    const nlohmann::json json = nlohmann::json::parse(out.str());
    EXPECT_EQ(json["bet"], 5);
    ASSERT_EQ(json["modes"].size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const nlohmann::json& mode = json["modes"][i];
        EXPECT_EQ(mode["mode"], i + 1);
        EXPECT_EQ(mode["payout"].get<double>(), sheet.Modes[i].Payout);
        EXPECT_EQ(mode["attempts"].get<double>(), sheet.Modes[i].Attempts);
        EXPECT_EQ(mode["p_zero_win"].get<double>(), sheet.Modes[i].ZeroWinChance);
    }
    EXPECT_LT(json["modes"][0]["return"].get<double>(), 7.0);  // fractions, not per cent
    EXPECT_EQ(json["long_run"]["return"].get<double>(), sheet.LongRun.Return);
    ASSERT_EQ(json["long_run"]["return_by_setting"].size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(json["long_run"]["return_by_setting"][i].get<double>(),
                  sheet.LongRun.ReturnBySetting[i]);
        EXPECT_EQ(json["long_run"]["mode_share"][i].get<double>(), sheet.LongRun.ModeShare[i]);
    }
}

TEST(ParSheet, TableRoundsEachColumnToItsDigits) {
    std::ostringstream out;
    WriteParTable(BetFiveSheet(), out);
    const std::string table = out.str();
    EXPECT_NE(table.find("   1      1.40    11.60 %   28.3 %     61.4 %   33.85   677 %\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("   8      1.92     0.56 %   15.1 %     13.1 %    1.74    35 %\n"),
              std::string::npos);
    EXPECT_NE(table.find("Overall return 173 %"), std::string::npos);
}

TEST(ParSheet, RejectsImpossibleOptions) {
    EXPECT_THROW(ComputeParSheet(0), std::invalid_argument);
}

TEST(SvgChart, DrawsEveryBarAndEscapesText) {
    ChartPanel panel{"Return & share", "Mode", {}, 100.0, "break-even"};
    constexpr int barsPerPanel = 3;
    for (int i = 1; i <= barsPerPanel; ++i) {
        ChartBar bar;
        bar.Label = std::to_string(i);
        bar.Value = 40.0 * i;
        if (i == 2) {
            bar.Low = 70;
            bar.High = 90;
            bar.Exact = 85;
        }
        panel.Bars.push_back(bar);
    }
    const std::string svg = RenderChart("<title>", {panel, panel}, "note");
    auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t at = svg.find(needle); at != std::string::npos;
             at = svg.find(needle, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_EQ(count("class=\"bar\""), 6u);
    EXPECT_EQ(count("class=\"interval\""), 2u);
    EXPECT_EQ(count("class=\"exact\""), 2u);
    EXPECT_EQ(count("class=\"reference\""), 2u);
    EXPECT_NE(svg.find("&lt;title&gt;"), std::string::npos);
    EXPECT_NE(svg.find("Return &amp; share"), std::string::npos);
    EXPECT_EQ(svg.find("<title>"), svg.find("<title>1"));  // only the bars' own tooltips
    EXPECT_EQ(count("<svg"), 1u);
    EXPECT_NE(svg.find("</svg>\n"), std::string::npos);
}

}  // namespace
}  // namespace pokoran::lab
