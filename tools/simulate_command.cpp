#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "tools/lab_args.h"
#include "tools/simulate.h"
#include "tools/svg_chart.h"

namespace pokoran::lab {

namespace {

const char* const SimulateUsage =
    "usage: pokoran-lab simulate --games N [--bet B] [--seed S] [--setting S --mode M]\n"
    "                            [--json] [--svg FILE]\n"
    "  --games N           games to play through the game's own tick\n"
    "  --bet B             coins bet on every game, 1 to 5 (default 5)\n"
    "  --seed S            the generator's seed (default 1)\n"
    "  --setting S --mode M  start from this machine (default: a fresh machine)\n"
    "  --json              print the figures as one JSON object\n"
    "  --svg FILE          also draw the long run as an SVG chart\n"
    "Ctrl+C stops between games and prints the figures so far.\n";

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
    interrupted = 1;
}

using Clock = std::chrono::steady_clock;

class ProgressBar {
  public:
    explicit ProgressBar(std::int64_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}

    void Update(std::int64_t done, double seconds) {
        if (!shown_) {
            return;
        }
        constexpr int Width = 30;
        const int filled = static_cast<int>(Width * done / total_);
        std::cerr << "\r[" << std::string(filled, '#') << std::string(Width - filled, '.') << "] "
                  << std::setw(3) << 100 * done / total_ << " % " << done << '/' << total_
                  << " games";
        if (seconds > 0) {
            std::cerr << ", " << std::fixed << std::setprecision(2)
                      << static_cast<double>(done) / seconds * 60 / 1e6 << " M games/min";
        }
        std::cerr << "   " << std::flush;
    }
    void Finish() {
        if (shown_) {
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

std::string Fixed(double value, int decimals) {
    if (std::isnan(value)) {
        return "-";
    }
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

// One row: measured value, interval and exact value, scaled (100 for per cent).
void WriteRow(std::ostream& out, const std::string& name, const Estimate& e, double scale,
              int decimals, const char* unit) {
    out << "  " << std::left << std::setw(26) << name << std::right << std::setw(10)
        << Fixed(e.Value * scale, decimals) << unit << "  [" << std::setw(9)
        << Fixed(e.Low * scale, decimals) << ", " << std::setw(9) << Fixed(e.High * scale, decimals)
        << "]" << unit << std::setw(10) << Fixed(e.Exact * scale, decimals) << unit
        << (std::isnan(e.Low) || e.Covers() ? "" : "  *") << '\n';
}

void WriteTable(std::ostream& out, const SimulatedSheet& sheet) {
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

void WriteJsonNumber(std::ostream& out, double value) {
    if (std::isnan(value)) {
        out << "null";
    } else {
        out << value;
    }
}

void WriteJsonEstimate(std::ostream& out, const Estimate& e) {
    out << "{\"measured\": ";
    WriteJsonNumber(out, e.Value);
    out << ", \"low\": ";
    WriteJsonNumber(out, e.Low);
    out << ", \"high\": ";
    WriteJsonNumber(out, e.High);
    out << ", \"exact\": ";
    WriteJsonNumber(out, e.Exact);
    out << '}';
}

template <std::size_t N>
void WriteJsonEstimates(std::ostream& out, const std::array<Estimate, N>& estimates) {
    out << '[';
    for (std::size_t i = 0; i < N; ++i) {
        out << (i > 0 ? ", " : "");
        WriteJsonEstimate(out, estimates[i]);
    }
    out << ']';
}

std::string SimulationChart(const SimulatedSheet& sheet) {
    auto bar = [](std::string label, const Estimate& e) {
        ChartBar b;
        b.Label = std::move(label);
        b.Value = 100 * e.Value;
        if (!std::isnan(e.Low)) {
            b.Low = 100 * e.Low;
            b.High = 100 * e.High;
        }
        b.Exact = 100 * e.Exact;
        return b;
    };
    ChartPanel modes{"Share of games by Mode", "Mode", {}, std::nullopt, ""};
    ChartPanel settings{"Return by Setting", "Setting", {}, 100.0, "break-even"};
    for (int k = 0; k < ModeCount; ++k) {
        modes.Bars.push_back(bar(std::to_string(k + 1), sheet.ModeShare[k]));
        settings.Bars.push_back(bar(std::to_string(k + 1), sheet.ReturnBySetting[k]));
    }
    std::ostringstream title;
    title << sheet.Games << " games simulated at bet " << sheet.Bet << ": return "
          << Fixed(100 * sheet.Return.Value, 1) << " %";
    return RenderChart(title.str(), {modes, settings},
                       "Bars measured (pokoran-lab simulate) with 95 % intervals; orange: the "
                       "exact value.");
}

}  // namespace

int SimulateCommand(int argc, char** argv) {
    long long games = 0;
    long long value = 0;
    SimulationOptions options;
    bool json = false;
    std::string svgPath;
    for (int i = 0; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        const char* next = hasValue ? argv[i + 1] : nullptr;
        if (std::strcmp(argv[i], "--games") == 0 &&
            ParseWholeNumber(next, 1, std::numeric_limits<std::int64_t>::max(), games)) {
            ++i;
        } else if (std::strcmp(argv[i], "--bet") == 0 && ParseWholeNumber(next, 1, MaxBet, value)) {
            options.Bet = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--seed") == 0 &&
                   ParseWholeNumber(next, 0, 4294967295LL, value)) {
            options.Seed = static_cast<std::uint32_t>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--setting") == 0 &&
                   ParseWholeNumber(next, 1, SettingCount, value)) {
            options.Setting = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--mode") == 0 &&
                   ParseWholeNumber(next, 1, ModeCount, value)) {
            options.Mode = static_cast<int>(value);
            ++i;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--svg") == 0 && hasValue) {
            svgPath = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::cout << SimulateUsage;
            return 0;
        } else {
            std::cerr << "pokoran-lab simulate: bad argument '" << argv[i] << "'\n"
                      << SimulateUsage;
            return 2;
        }
    }
    if (games == 0 || options.Setting.has_value() != options.Mode.has_value()) {
        std::cerr << "pokoran-lab simulate: "
                  << (games == 0 ? "--games is required" : "--setting and --mode go together")
                  << '\n'
                  << SimulateUsage;
        return 2;
    }

    const ParSheet exact = ComputeParSheet(options.Bet);
    Simulation simulation(options);
    ProgressBar progress(games);
    interrupted = 0;
    const auto previousHandler = std::signal(SIGINT, OnInterrupt);
    const Clock::time_point started = Clock::now();
    Clock::time_point lastShown = started;
    for (std::int64_t played = 0; played < games && interrupted == 0; ++played) {
        simulation.PlayGame();
        if ((played & 4095) == 4095) {
            const Clock::time_point now = Clock::now();
            if (now - lastShown > std::chrono::milliseconds(200)) {
                progress.Update(played + 1, std::chrono::duration<double>(now - started).count());
                lastShown = now;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::signal(SIGINT, previousHandler);
    progress.Finish();

    const SimulatedSheet sheet = Summarise(simulation, exact);
    const double perMinute = seconds > 0 ? static_cast<double>(sheet.Games) / seconds * 60 : 0;
    const bool stoppedEarly = sheet.Games < games;
    if (json) {
        std::cout.precision(17);
        std::cout << "{\"bet\": " << sheet.Bet << ", \"games\": " << sheet.Games
                  << ", \"games_asked\": " << games
                  << ", \"interrupted\": " << (stoppedEarly ? "true" : "false")
                  << ", \"seed\": " << options.Seed << ", \"top_ups\": " << simulation.TopUps()
                  << ", \"set_asides\": " << simulation.SetAsides()
                  << ", \"games_per_minute\": " << perMinute << ", \"modes\": [";
        for (int k = 0; k < ModeCount; ++k) {
            const SimulatedMode& m = sheet.Modes[k];
            std::cout << (k > 0 ? ", " : "") << "{\"mode\": " << m.Mode
                      << ", \"games\": " << m.Games << ", \"attempts\": ";
            WriteJsonEstimate(std::cout, m.Attempts);
            std::cout << ", \"p_zero_win\": ";
            WriteJsonEstimate(std::cout, m.ZeroWinChance);
            std::cout << ", \"p_reach2\": ";
            WriteJsonEstimate(std::cout, m.Reach2Chance);
            std::cout << ", \"p_prize\": ";
            WriteJsonEstimate(std::cout, m.PrizeChance);
            std::cout << ", \"payout\": ";
            WriteJsonEstimate(std::cout, m.Payout);
            std::cout << ", \"return\": ";
            WriteJsonEstimate(std::cout, m.Return);
            std::cout << '}';
        }
        std::cout << "], \"long_run\": {\"mode_share\": ";
        WriteJsonEstimates(std::cout, sheet.ModeShare);
        std::cout << ", \"return\": ";
        WriteJsonEstimate(std::cout, sheet.Return);
        std::cout << ", \"return_by_setting\": ";
        WriteJsonEstimates(std::cout, sheet.ReturnBySetting);
        std::cout << "}}\n";
    } else {
        std::cout << "Simulated " << sheet.Games << " games";
        if (stoppedEarly) {
            std::cout << " (interrupted: " << games << " asked)";
        }
        std::cout << " at bet " << sheet.Bet << " through the game's own tick and keys, seed "
                  << options.Seed << ", starting from ";
        if (options.Mode) {
            std::cout << "Setting " << *options.Setting << ", Mode " << *options.Mode << ".\n";
        } else {
            std::cout << "a fresh machine.\n";
        }
        std::cout << "Player: Space " << sheet.Bet << (sheet.Bet == 1 ? " time" : " times")
                  << (sheet.Bet < MaxBet ? " and Enter" : "")
                  << " for the first game, Enter (the same bet again) for each later one.\n"
                  << "Coins: topped up to " << PlayerCoins
                  << " whenever fewer than the bet remained (" << Times(simulation.TopUps())
                  << ") and set back to " << PlayerCoins << " above " << PlayerCoinsCeiling << " ("
                  << Times(simulation.SetAsides()) << "), so the player never ran dry.\n";
        std::cout << "Rate: " << Fixed(perMinute / 1e6, 2) << " million games per minute ("
                  << Fixed(seconds, 2) << " s).\n\n";
        WriteTable(std::cout, sheet);
    }
    if (!svgPath.empty()) {
        std::string error;
        if (!WriteTextFile(svgPath, SimulationChart(sheet), error)) {
            std::cerr << "pokoran-lab simulate: " << error << '\n';
            return 1;
        }
    }
    return 0;
}

}  // namespace pokoran::lab
