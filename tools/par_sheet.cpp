/*
 * Computes the machine's exact figures by enumerating the game's own rule code, and writes them as
 * a table or as JSON. For each Mode the draw is enumerated, then the evaluation of each drawn game
 * under each Setting, then the drift to the next Mode. The chances found give the figures per Mode
 * and also fill a transition matrix over pairs of Mode and Setting. The stationary distribution of
 * that matrix says how often each pair occurs in the long run, and weights the payouts into the
 * overall return.
 */
#include "tools/par_sheet.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "machine/drift.h"
#include "machine/outcome_draw.h"
#include "machine/paylines.h"
#include "tools/number_text.h"

namespace pokoran::lab {

namespace {

constexpr int ChainStates = ModeCount * SettingCount;

// Settings run fastest: Mode 1 fills the first SettingCount places, and Mode 2 with Setting 1
// comes right after them. Both arguments count from 1.
int ChainIndex(int mode, int setting) {
    return (mode - 1) * SettingCount + (setting - 1);
}

using Matrix = std::array<std::array<long double, ChainStates>, ChainStates>;

// The distribution that the chain keeps: pi = pi * transition, summing to 1. Every state
// leads to Mode 1 (DriftMode's last step) and Mode 1 to every Setting, so it is unique.
std::array<long double, ChainStates> Stationary(const Matrix& transition) {
    // Rows of (transition^T - I) pi = 0, the last replaced by sum(pi) = 1.
    Matrix a{};
    std::array<long double, ChainStates> b{};
    for (int i = 0; i < ChainStates; ++i) {
        for (int j = 0; j < ChainStates; ++j) {
            // Indices are swapped because transition[j][i] leads from j to i, and equation i
            // gathers all that flows into state i.
            a[i][j] = transition[j][i] - (i == j ? 1.0L : 0.0L);
        }
    }
    for (int j = 0; j < ChainStates; ++j) {
        // One equation can be given up: each row of the transition matrix sums to 1, so the
        // balance equations add up to zero and the last follows from the others. Without the sum,
        // pi = 0 would also solve them.
        a[ChainStates - 1][j] = 1.0L;
    }
    b[ChainStates - 1] = 1.0L;

    for (int column = 0; column < ChainStates; ++column) {
        // Takes the largest entry left in the column as pivot, which keeps the factors at 1 or
        // below in size and so limits the growth of rounding errors.
        int pivot = column;
        for (int row = column + 1; row < ChainStates; ++row) {
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) {
                pivot = row;
            }
        }
        if (a[pivot][column] == 0.0L) {
            throw std::runtime_error("the Mode and Setting chain has no unique stationary state");
        }
        std::swap(a[pivot], a[column]);
        std::swap(b[pivot], b[column]);
        for (int row = column + 1; row < ChainStates; ++row) {
            const long double factor = a[row][column] / a[column][column];
            if (factor == 0.0L) {
                continue;
            }
            // Entries left of the pivot column are already eliminated and need no work.
            for (int j = column; j < ChainStates; ++j) {
                a[row][j] -= factor * a[column][j];
            }
            b[row] -= factor * b[column];
        }
    }
    std::array<long double, ChainStates> pi{};
    // Solved from the bottom up, since each row then holds only one value not yet known.
    for (int row = ChainStates - 1; row >= 0; --row) {
        long double sum = b[row];
        for (int j = row + 1; j < ChainStates; ++j) {
            sum -= a[row][j] * pi[j];
        }
        pi[row] = sum / a[row][row];
    }
    return pi;
}

void CheckInRange(int value, int low, int high, const char* what) {
    if (value < low || value > high) {
        throw std::logic_error(std::string("rule code left ") + what +
                               " out of range: " + std::to_string(value));
    }
}

}  // namespace

std::vector<Ending> DrawAttemptEndings(int mode, bool mergePaths) {
    MachineState start;
    start.GameState = GameStates::Draw;
    start.Mode = mode;
    // The Setting is only a filler here: ComputeParSheet puts each Setting in turn into the
    // endings before it evaluates them.
    start.Setting = 1;
    ChoiceTreeOptions options;
    options.MergePaths = mergePaths;
    // A draw of this size is answered with 0 and does not multiply the leaves by 30. That stays
    // exact only while no figure depends on its value.
    options.UnreadSizes = {30};
    return EnumerateChoices(
        start, [](MachineState& state, RandomSource& random) { DrawOutcome(state, random); },
        options);
}

// The chance of each Mode after the drift, indexed by the Mode itself; entry 0 stays 0.
std::array<double, ModeCount + 1> ModeAfterDrift(const MachineState& start) {
    ChoiceTreeOptions options;
    options.MergePaths = true;
    std::array<double, ModeCount + 1> chance{};
    for (const Ending& ending : EnumerateChoices(start, DriftMode, options)) {
        // Must come before the next line, which uses the Mode as an array index.
        CheckInRange(ending.State.Mode, 1, ModeCount, "Mode");
        chance[ending.State.Mode] += ending.Chance;
    }
    return chance;
}

bool ShowsZeroLine(const MachineState& state) {
    const ReelWindow window = ReadWindow(state);
    // Only lines covered by the bet count. The MaxBet test keeps the index within the paylines if
    // a state carries a larger bet.
    for (int line = 1; line <= state.Bet && line <= MaxBet; ++line) {
        const auto& rows = Paylines[line];
        if (window[1][rows[0]] == 0 && window[2][rows[1]] == 0 && window[3][rows[2]] == 0) {
            return true;
        }
    }
    return false;
}

ParSheet ComputeParSheet(int bet) {
    if (bet < 1 || bet > MaxBet) {
        throw std::invalid_argument("bet must be 1 to 5");
    }
    ParSheet sheet;
    sheet.Bet = bet;

    // DriftMode reads Bet, Setting and Mode alone, so one walk serves every game that reaches
    // it with the same three (the tests check that the other fields change nothing).
    std::array<std::optional<std::array<double, ModeCount + 1>>, ChainStates> drift;
    auto driftFrom = [&](int mode, int setting) -> const std::array<double, ModeCount + 1>& {
        // Bet is the same for the whole sheet, so Mode and Setting are enough to find the entry.
        // The array never moves, so the returned reference stays good.
        auto& cached = drift[ChainIndex(mode, setting)];
        if (!cached) {
            MachineState start;
            start.Mode = mode;
            start.Setting = setting;
            start.Bet = bet;
            cached = ModeAfterDrift(start);
        }
        return *cached;
    };

    const RuleCode evaluate = [](MachineState& state, RandomSource& random) {
        EvaluateBetLines(state, random);
    };
    // Kept on the heap because it holds ChainStates squared long doubles. make_unique also sets
    // them to zero, which the additions below rely on.
    auto transition = std::make_unique<Matrix>();
    std::array<std::array<double, SettingCount + 1>, ModeCount + 1> payout{};

    for (int mode = 1; mode <= ModeCount; ++mode) {
        // Walked in full, as DrawOutcome keeps a drawn value in a local past its next draw and
        // merged paths would give wrong chances.
        const std::vector<Ending> attempts = DrawAttemptEndings(mode, false);
        double stands = 0;
        for (const Ending& attempt : attempts) {
            if (attempt.State.GameState == GameStates::Play) {
                stands += attempt.Chance;
            }
        }
        for (int setting = 1; setting <= SettingCount; ++setting) {
            ModeFigures figures;
            figures.Mode = mode;
            // An attempt that does not end in Play is followed by another, so the mean number of
            // attempts is one over the chance of success: 0.25 gives 4.
            figures.Attempts = 1.0 / stands;
            for (const Ending& attempt : attempts) {
                if (attempt.State.GameState != GameStates::Play) {
                    continue;
                }
                // The game as the bet keys and StartSpin hand it to the evaluation.
                MachineState game = attempt.State;
                game.Setting = setting;
                game.Bet = bet;
                // Cleared so that what the evaluation leaves here is the payout of this game
                // alone.
                game.PendingPayout = 0;
                for (const Ending& start : EnumerateChoices(game, evaluate, {})) {
                    // Dividing by `stands` gives the chance among successful attempts. An attempt
                    // of chance 0.05 with `stands` at 0.25 counts 0.2, and an evaluation ending of
                    // chance 0.5 then makes it 0.1.
                    const double chance = attempt.Chance / stands * start.Chance;
                    const MachineState& after = start.State;
                    figures.ZeroWinChance += ShowsZeroLine(after) ? chance : 0.0;
                    figures.Reach2Chance += after.Reach == 2 ? chance : 0.0;
                    figures.PrizeChance += after.PendingPayout > 0 ? chance : 0.0;
                    figures.Payout += chance * after.PendingPayout;

                    // Both values index the drift cache and the matrix, so they are checked before
                    // either is used.
                    CheckInRange(after.Mode, 1, ModeCount, "Mode");
                    CheckInRange(after.Setting, 1, SettingCount, "Setting");
                    const auto& next = driftFrom(after.Mode, after.Setting);
                    for (int nextMode = 1; nextMode <= ModeCount; ++nextMode) {
                        (*transition)[ChainIndex(mode, setting)]
                                     [ChainIndex(nextMode, after.Setting)] +=
                            static_cast<long double>(chance) * next[nextMode];
                    }
                }
            }
            figures.Return = figures.Payout / bet;
            payout[mode][setting] = figures.Payout;
            // The evaluation never reads Setting, so every Setting gives these figures.
            if (setting == 1) {
                sheet.Modes[mode - 1] = figures;
            }
        }
    }

    // The matrix is complete only after both loops, as each pass fills just the row of its own
    // Mode and Setting.
    const std::array<long double, ChainStates> pi = Stationary(*transition);
    long double totalReturn = 0;
    for (int setting = 1; setting <= SettingCount; ++setting) {
        long double games = 0;
        long double paid = 0;
        for (int mode = 1; mode <= ModeCount; ++mode) {
            const long double share = pi[ChainIndex(mode, setting)];
            games += share;
            // Weights the payout by how often the pair occurs, so `paid` is this Setting's part of
            // the mean payout per game.
            paid += share * payout[mode][setting];
            sheet.LongRun.ModeShare[mode - 1] += static_cast<double>(share);
        }
        totalReturn += paid / bet;
        // Dividing by `games` turns that part into the mean over games at this Setting. With games
        // 0.2, paid 0.9 and bet 5, the Setting returns 0.9, while it adds 0.18 to the total.
        sheet.LongRun.ReturnBySetting[setting - 1] = static_cast<double>(paid / games / bet);
    }
    sheet.LongRun.Return = static_cast<double>(totalReturn);
    return sheet;
}

void WriteParTable(const ParSheet& sheet, std::ostream& out) {
    out << "Exact figures at bet " << sheet.Bet
        << ", every random choice of the draw, the payline evaluation and the drift\n"
           "enumerated through the game's own rule code.\n\n";
    out << "Per game, by the Mode of its draw:\n";
    out << "Mode  Attempts  0-0-0 win  Reach 2  Any prize  Payout  Return\n";
    for (const ModeFigures& f : sheet.Modes) {
        out << std::setw(4) << f.Mode << std::setw(10) << Fixed(f.Attempts, 2) << std::setw(11)
            << Percent(f.ZeroWinChance, 2) << std::setw(9) << Percent(f.Reach2Chance, 1)
            << std::setw(11) << Percent(f.PrizeChance, 1) << std::setw(8) << Fixed(f.Payout, 2)
            << std::setw(8) << Percent(f.Return, 0) << '\n';
    }
    out << "\nLong run, every game at bet " << sheet.Bet << ":\n";
    // The four row labels of this table are all 14 characters long, so the columns of width 7 line
    // up under each other.
    out << "Mode          ";
    for (int mode = 1; mode <= ModeCount; ++mode) {
        out << std::setw(7) << mode;
    }
    out << "\nShare of games";
    for (double share : sheet.LongRun.ModeShare) {
        out << std::setw(7) << Percent(share, 1);
    }
    out << "\nSetting       ";
    for (int setting = 1; setting <= SettingCount; ++setting) {
        out << std::setw(7) << setting;
    }
    out << "\nReturn        ";
    for (double value : sheet.LongRun.ReturnBySetting) {
        out << std::setw(7) << Percent(value, 0);
    }
    out << "\nOverall return " << Percent(sheet.LongRun.Return, 0) << '\n';
}

void WriteParJson(const ParSheet& sheet, std::ostream& out) {
    // The ordered type writes the keys in the order given here, where the plain json type would
    // sort them by name.
    nlohmann::ordered_json modes = nlohmann::ordered_json::array();
    for (const ModeFigures& f : sheet.Modes) {
        modes.push_back({{"mode", f.Mode},
                         {"attempts", f.Attempts},
                         {"p_zero_win", f.ZeroWinChance},
                         {"p_reach2", f.Reach2Chance},
                         {"p_prize", f.PrizeChance},
                         {"payout", f.Payout},
                         {"return", f.Return}});
    }
    const nlohmann::ordered_json json = {{"bet", sheet.Bet},
                                         {"modes", modes},
                                         {"long_run",
                                          {{"mode_share", sheet.LongRun.ModeShare},
                                           {"return", sheet.LongRun.Return},
                                           {"return_by_setting", sheet.LongRun.ReturnBySetting}}}};
    // Without an indent argument dump writes everything on one line, so the output is one object
    // per line.
    out << json.dump() << '\n';
}

}  // namespace pokoran::lab
