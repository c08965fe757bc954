/*
 * Runs the simulate subcommand: it reads the options, plays the games, and prints the measured
 * figures beside the exact ones as text or JSON, with an SVG chart on request. SimulateCommand
 * checks the arguments, RunSimulation plays and summarises into a SimulationRun, and
 * PrintSimulation writes that out and picks the exit status. The signal handler and the playing
 * loop share one flag, which is how Ctrl+C ends the run between games while the figures so far are
 * still printed. Progress goes to stderr, so stdout carries only the results.
 */
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/command_line.h"
#include "tools/number_text.h"
#include "tools/simulate.h"
#include "tools/svg_chart.h"

namespace pokoran::lab {

namespace {

// The limits and defaults are written out here as text; they have to follow SimulateOptions and
// SimulationOptions when those change.
const char* const SimulateUsage =
    "usage: pokoran-lab simulate --games N [--bet B] [--seed S] [--setting S --mode M]\n"
    "                            [--json] [--svg FILE]\n"
    "  --games N           games to play through the game's own tick\n"
    "  --bet B             coins bet on every game, 1 to 5 (default 5)\n"
    "  --seed S            the generator's seed (default 1)\n"
    "  --setting S --mode M  start from this machine, Setting and Mode each 1 to 8\n"
    "                      (default: a fresh machine)\n"
    "  --json              print the figures as one JSON object\n"
    "  --svg FILE          also draw the long run as an SVG chart\n"
    "Ctrl+C stops between games, prints the figures so far and exits with status 130.\n";

// A volatile sig_atomic_t is a type that a signal handler may write and the interrupted code may
// read afterwards.
volatile std::sig_atomic_t interrupted = 0;

// Only sets the flag, since little else is allowed inside a signal handler; stopping and printing
// happen in the normal flow.
extern "C" void OnInterrupt(int) {
    interrupted = 1;
}

using Clock = std::chrono::steady_clock;

// Draws one line on stderr that overwrites itself, and nothing at all when stderr is not a
// terminal, so a log file gets no control characters. The total must be above zero because it
// divides.
class ProgressBar {
  public:
    explicit ProgressBar(std::int64_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}

    void Update(std::int64_t done, double seconds) {
        if (!shown_) {
            return;
        }
        constexpr int Width = 30;
        // Whole-number division rounds down: 4096 of 100000 games fill 1 of the 30 places. `done`
        // must not exceed the total, or the count of dots would turn negative.
        const int filled = static_cast<int>(Width * done / total_);
        std::cerr << "\r[" << std::string(filled, '#') << std::string(Width - filled, '.') << "] "
                  << std::setw(3) << 100 * done / total_ << " % " << done << '/' << total_
                  << " games";
        // The rate needs some elapsed time to divide by. 2000000 games in 30 seconds show as 4.00
        // M games/min.
        if (seconds > 0) {
            std::cerr << ", " << std::fixed << std::setprecision(2)
                      << static_cast<double>(done) / seconds * 60 / 1e6 << " M games/min";
        }
        // The spaces cover the end of a longer line drawn before, as \r moves the cursor back
        // without erasing.
        std::cerr << "   " << std::flush;
    }
    void Finish() {
        if (shown_) {
            // Goes back to the line start and erases to its end, so later output does not land on
            // top of the bar.
            std::cerr << "\r\033[K" << std::flush;
        }
    }

  private:
    std::int64_t total_;
    bool shown_;
};

std::string Times(std::int64_t count) {
    return count == 1 ? "once" : std::to_string(count) + " times";
}

// One row: measured value, interval and exact value, scaled (100 for per cent).
void WriteRow(std::ostream& out, const std::string& name, const Estimate& e, double scale,
              int decimals, const char* unit) {
    // The star marks an exact value outside the interval. A row without an interval gets none; it
    // has to be tested for NaN first, because Covers() is false for it too.
    out << "  " << std::left << std::setw(26) << name << std::right << std::setw(10)
        << Fixed(e.Value * scale, decimals) << unit << "  [" << std::setw(9)
        << Fixed(e.Low * scale, decimals) << ", " << std::setw(9) << Fixed(e.High * scale, decimals)
        << "]" << unit << std::setw(10) << Fixed(e.Exact * scale, decimals) << unit
        << (std::isnan(e.Low) || e.Covers() ? "" : "  *") << '\n';
}

void WriteTable(std::ostream& out, const SimulatedSheet& sheet) {
    // The 95 % is fixed text here, in the closing note and in the chart's caption. It matches the
    // default confidence of Summarise, which RunSimulation relies on; a change there has to be
    // carried into all three.
    out << "Per game, by the Mode of its draw: measured, 95 % interval, exact\n";
    for (const SimulatedMode& m : sheet.Modes) {
        out << "Mode " << m.Mode << ": " << m.Games << " games\n";
        WriteRow(out, "attempts per draw", m.Attempts, 1, 4, "  ");
        WriteRow(out, "0-0-0 win", m.ZeroWinChance, 100, 3, " %");
        WriteRow(out, "Reach 2", m.Reach2Chance, 100, 3, " %");
        WriteRow(out, "any prize", m.PrizeChance, 100, 3, " %");
        WriteRow(out, "payout (coins)", m.Payout, 1, 3, "  ");
        WriteRow(out, "return", m.Return, 100, 2, " %");
    }
    out << "Long run (intervals from " << sheet.Batches << " batches of consecutive games):\n";
    // Index 0 stands for Mode 1, hence k + 1 in the label; the Settings below work the same way.
    for (int k = 0; k < ModeCount; ++k) {
        WriteRow(out, "share of games in Mode " + std::to_string(k + 1), sheet.ModeShare[k], 100, 3,
                 " %");
    }
    WriteRow(out, "return", sheet.Return, 100, 2, " %");
    for (int k = 0; k < SettingCount; ++k) {
        WriteRow(out, "return at Setting " + std::to_string(k + 1), sheet.ReturnBySetting[k], 100,
                 2, " %");
    }
    out << "* the exact value lies outside the interval: about one figure in twenty does, by "
           "chance alone.\n";
}

// JSON has no NaN, so a figure that is not known is written as null.
nlohmann::ordered_json JsonNumber(double value) {
    return std::isnan(value) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(value);
}

// The values stay as they were measured, chances and returns as fractions, where the table shows
// per cent.
nlohmann::ordered_json JsonEstimate(const Estimate& e) {
    return {{"measured", JsonNumber(e.Value)},
            {"low", JsonNumber(e.Low)},
            {"high", JsonNumber(e.High)},
            {"exact", JsonNumber(e.Exact)}};
}

template <std::size_t N>
nlohmann::ordered_json JsonEstimates(const std::array<Estimate, N>& estimates) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Estimate& e : estimates) {
        list.push_back(JsonEstimate(e));
    }
    return list;
}

std::string SimulationChart(const SimulatedSheet& sheet) {
    // Turns fractions into per cent for one bar. Figures that are not known are left unset instead
    // of being passed on as NaN.
    auto bar = [](std::string label, const Estimate& e) {
        ChartBar b;
        b.Label = std::move(label);
        if (!std::isnan(e.Value)) {
            b.Value = 100 * e.Value;
        }
        // Low and High are NaN together, so testing one of them is enough.
        if (!std::isnan(e.Low)) {
            b.Low = 100 * e.Low;
            b.High = 100 * e.High;
        }
        b.Exact = 100 * e.Exact;
        return b;
    };
    ChartPanel modes{"Share of games by Mode", "Mode", {}, std::nullopt, ""};
    // Only this panel has a reference value: at a return of 100 per cent the game pays back
    // exactly what was bet.
    ChartPanel settings{"Return by Setting", "Setting", {}, 100.0, "break-even"};
    for (int k = 0; k < ModeCount; ++k) {
        modes.Bars.push_back(bar(std::to_string(k + 1), sheet.ModeShare[k]));
    }
    for (int k = 0; k < SettingCount; ++k) {
        settings.Bars.push_back(bar(std::to_string(k + 1), sheet.ReturnBySetting[k]));
    }
    std::ostringstream title;
    title << sheet.Games << " games simulated at bet " << sheet.Bet << ": return "
          << Fixed(100 * sheet.Return.Value, 1) << " %";
    return RenderChart(title.str(), {modes, settings},
                       "Bars measured (pokoran-lab simulate) with 95 % intervals; orange: the "
                       "exact value.");
}

struct SimulateArguments {
    // 0 means that --games was not given, as the option itself accepts nothing below 1.
    std::int64_t Games = 0;
    SimulationOptions Options;
    bool Json = false;
    // Empty means that no chart was asked for.
    std::string SvgPath;
};

// The games played and how long they took; fewer than asked when Ctrl+C stopped them.
struct SimulationRun {
    SimulatedSheet Sheet;
    std::int64_t TopUps = 0;
    std::int64_t SetAsides = 0;
    double Seconds = 0;
    // A copy, so that the printing functions need nothing besides the run.
    SimulateArguments Arguments;
    // Judged by the count and not by the flag: a Ctrl+C that arrives during the last game changes
    // nothing, and the run counts as complete.
    bool Interrupted() const { return Sheet.Games < Arguments.Games; }
};

// The options fill `arguments` as they are read.
std::vector<cli::Option> SimulateOptions(SimulateArguments& arguments) {
    // The callbacks below keep references into `arguments`, so it has to outlive the returned
    // table.
    SimulationOptions& options = arguments.Options;
    return {
        {"games", "N", 1,
         [&](auto values) {
             arguments.Games = cli::WholeNumber("--games", values[0], 1,
                                                std::numeric_limits<std::int64_t>::max());
         }},
        {"bet", "B", 1,
         [&](auto values) {
             // An out-of-range bet is refused while the options are read, before the Simulation
             // constructor would throw for it.
             options.Bet = static_cast<int>(cli::WholeNumber("--bet", values[0], 1, MaxBet));
         }},
        {"seed", "S", 1,
         [&](auto values) {
             // The accepted range is exactly that of 32 bits, so the cast loses nothing.
             options.Seed = static_cast<std::uint32_t>(cli::WholeNumber(
                 "--seed", values[0], 0, std::numeric_limits<std::uint32_t>::max()));
         }},
        {"setting", "S", 1,
         [&](auto values) {
             options.Setting =
                 static_cast<int>(cli::WholeNumber("--setting", values[0], 1, SettingCount));
         }},
        {"mode", "M", 1,
         [&](auto values) {
             options.Mode = static_cast<int>(cli::WholeNumber("--mode", values[0], 1, ModeCount));
         }},
        {"json", nullptr, 0, [&](auto) { arguments.Json = true; }},
        {"svg", "FILE", 1, [&](auto values) { arguments.SvgPath = values[0]; }},
    };
}

void CheckSimulateArguments(const SimulateArguments& arguments,
                            const std::vector<std::string>& operands) {
    cli::ExpectOperands(operands, 0, "");
    if (arguments.Games == 0) {
        throw cli::UsageError("--games is required");
    }
    // The Simulation constructor refuses such a pair as well, but there it would not be a usage
    // error.
    if (arguments.Options.Setting.has_value() != arguments.Options.Mode.has_value()) {
        throw cli::UsageError("--setting and --mode go together");
    }
}

// Plays until the asked number is reached or the flag is set, then summarises whatever was played.
// With Ctrl+C pressed early that can be no games at all, and the estimates are then NaN.
SimulationRun RunSimulation(const SimulateArguments& arguments) {
    interrupted = 0;
    // Installed before the exact sheet is computed, so a Ctrl+C during that step is remembered and
    // the loop starts no game. The handler found here is put back below.
    const auto previousHandler = std::signal(SIGINT, OnInterrupt);
    // Computed before the clock starts, so that the rate measures the playing alone.
    const ParSheet exact = ComputeParSheet(arguments.Options.Bet);
    Simulation simulation(arguments.Options);
    ProgressBar progress(arguments.Games);
    const Clock::time_point started = Clock::now();
    Clock::time_point lastShown = started;
    // The flag is looked at only between games, so the tallies never hold part of a game.
    for (std::int64_t played = 0; played < arguments.Games && interrupted == 0; ++played) {
        simulation.PlayGame();
        // True for one game in 4096, the first time at played = 4095, which keeps the cost of
        // reading the clock out of the other games. The bar is then redrawn only if more than 200
        // ms have passed.
        if ((played & 4095) == 4095) {
            const Clock::time_point now = Clock::now();
            if (now - lastShown > std::chrono::milliseconds(200)) {
                // `played` counts from 0, so played + 1 games are finished here.
                progress.Update(played + 1, std::chrono::duration<double>(now - started).count());
                lastShown = now;
            }
        }
    }
    SimulationRun run;
    // Taken right after the loop, so that summarising does not lower the rate.
    run.Seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // From here on Ctrl+C acts as it did before the run.
    std::signal(SIGINT, previousHandler);
    progress.Finish();
    run.Sheet = Summarise(simulation, exact);
    run.TopUps = simulation.TopUps();
    run.SetAsides = simulation.SetAsides();
    run.Arguments = arguments;
    return run;
}

// Writes the object on a single line. "games" is the number played and "games_asked" the number
// wanted; they differ exactly when "interrupted" is true.
void WriteSimulationJson(std::ostream& out, const SimulationRun& run, double perMinute) {
    const SimulatedSheet& sheet = run.Sheet;
    nlohmann::ordered_json modes = nlohmann::ordered_json::array();
    for (const SimulatedMode& m : sheet.Modes) {
        // The library turns a brace list into an object when its entries are all pairs that begin
        // with a string, and ordered_json keeps the keys in the order written here.
        modes.push_back({{"mode", m.Mode},
                         {"games", m.Games},
                         {"attempts", JsonEstimate(m.Attempts)},
                         {"p_zero_win", JsonEstimate(m.ZeroWinChance)},
                         {"p_reach2", JsonEstimate(m.Reach2Chance)},
                         {"p_prize", JsonEstimate(m.PrizeChance)},
                         {"payout", JsonEstimate(m.Payout)},
                         {"return", JsonEstimate(m.Return)}});
    }
    const nlohmann::ordered_json json = {
        {"bet", sheet.Bet},
        {"games", sheet.Games},
        {"games_asked", run.Arguments.Games},
        {"interrupted", run.Interrupted()},
        {"seed", run.Arguments.Options.Seed},
        {"top_ups", run.TopUps},
        {"set_asides", run.SetAsides},
        {"games_per_minute", perMinute},
        {"modes", modes},
        {"long_run",
         {{"mode_share", JsonEstimates(sheet.ModeShare)},
          {"return", JsonEstimate(sheet.Return)},
          {"return_by_setting", JsonEstimates(sheet.ReturnBySetting)}}}};
    out << json.dump() << '\n';
}

void WriteSimulationText(std::ostream& out, const SimulationRun& run, double perMinute) {
    const SimulatedSheet& sheet = run.Sheet;
    const SimulationOptions& options = run.Arguments.Options;
    out << "Simulated " << sheet.Games << " games";
    if (run.Interrupted()) {
        out << " (interrupted: " << run.Arguments.Games << " asked)";
    }
    out << " at bet " << sheet.Bet << " through the game's own tick and keys, seed " << options.Seed
        << ", starting from ";
    // Testing Mode is enough, as CheckSimulateArguments lets Setting and Mode through only
    // together.
    if (options.Mode) {
        out << "Setting " << *options.Setting << ", Mode " << *options.Mode << ".\n";
    } else {
        out << "a fresh machine.\n";
    }
    // Describes in words what Simulation::PlayGame presses, including that no Enter follows the
    // coins at the highest bet. It has to change together with that method.
    out << "Player: Space " << sheet.Bet << (sheet.Bet == 1 ? " time" : " times")
        << (sheet.Bet < MaxBet ? " and Enter" : "")
        << " for the first game, Enter (the same bet again) for each later one.\n"
        << "Coins: topped up to " << PlayerCoins << " whenever fewer than the bet remained ("
        << Times(run.TopUps) << ") and set back to " << PlayerCoins << " above "
        << PlayerCoinsCeiling << " (" << Times(run.SetAsides)
        << "), so the player never ran dry.\n";
    out << "Rate: " << Fixed(perMinute / 1e6, 2) << " million games per minute ("
        << Fixed(run.Seconds, 2) << " s).\n\n";
    WriteTable(out, sheet);
}

// Prints the figures (and the chart); an interrupted run still prints what it has, and then
// answers 130 as a shell does for Ctrl+C.
int PrintSimulation(const SimulationRun& run) {
    // A run too short for the clock to measure reports a rate of 0 instead of dividing by zero.
    const double perMinute =
        run.Seconds > 0 ? static_cast<double>(run.Sheet.Games) / run.Seconds * 60 : 0;
    if (run.Arguments.Json) {
        WriteSimulationJson(std::cout, run, perMinute);
    } else {
        WriteSimulationText(std::cout, run, perMinute);
    }
    // The chart comes after the figures, so a file that cannot be written costs only the chart.
    // The status is then 1, even for an interrupted run.
    if (!run.Arguments.SvgPath.empty()) {
        std::string error;
        if (!WriteTextFile(run.Arguments.SvgPath, SimulationChart(run.Sheet), error)) {
            std::cerr << "pokoran-lab simulate: " << error << '\n';
            return 1;
        }
    }
    return run.Interrupted() ? 130 : 0;
}

}  // namespace

// RunCommand takes the options table and a callback for the operands. The arguments are checked
// inside that callback, before the first game is played, and its result is the exit status.
int SimulateCommand(int argc, char** argv) {
    SimulateArguments arguments;
    const std::vector<cli::Option> options = SimulateOptions(arguments);
    return cli::RunCommand("pokoran-lab simulate", SimulateUsage, argc, argv, options,
                           [&](const auto& operands) {
                               CheckSimulateArguments(arguments, operands);
                               return PrintSimulation(RunSimulation(arguments));
                           });
}

}  // namespace pokoran::lab
