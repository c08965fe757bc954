#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/command_line.h"
#include "replay/luck_check.h"
#include "replay/run_file.h"
#include "tools/verify.h"

namespace pokoran::lab {

namespace {

const char* const VerifyUsage =
    "usage: pokoran-lab verify RUN [--real-time-factor F] [--luck]\n"
    "  RUN                   a run file as the ranking service gives it out (GET /api/runs/ID)\n"
    "  --real-time-factor F  how many times faster than the game a segment may have been\n"
    "                        played (default 1; 0 checks no times)\n"
    "  --luck                also compare each segment with play at a person's timing\n";

struct VerifyArguments {
    std::string RunPath;
    replay::RunCheckOptions Check;
    bool Luck = false;
};

std::string MachineText(const StoredMachine& machine) {
    return std::to_string(machine.Coins) + " coins (setting " + std::to_string(machine.Setting) +
           ", mode " + std::to_string(machine.Mode) + ")";
}

void PrintLuck(const replay::SegmentVerdict& verdict, std::uint32_t seed) {
    replay::LuckOptions options;
    options.Seed = seed;
    const replay::LuckResult luck = replay::CheckLuck(verdict.Script, *verdict.PassCoins, options);
    std::cout << "  luck: beats " << static_cast<int>(luck.Percentile() + 0.5) << " % of "
              << luck.Replays << " replays at a person's timing (best " << luck.Best << ")"
              << (luck.BeyondEvery() ? "; beyond every one: held for moderation" : "") << '\n';
}

int Verify(const VerifyArguments& arguments) {
    std::ifstream file(arguments.RunPath, std::ios::binary);
    if (!file) {
        std::cerr << arguments.RunPath << ": cannot open: " << std::strerror(errno) << '\n';
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    replay::RunFile run;
    try {
        run = replay::ParseRunFile(text.str());
    } catch (const replay::RunFileError& error) {
        std::cerr << arguments.RunPath << ": " << error.what() << '\n';
        return 2;
    }
    const std::vector<replay::SegmentVerdict> verdicts =
        replay::CheckRun(run.Segments, arguments.Check);
    bool allVerified = !verdicts.empty();
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        const replay::SegmentVerdict& verdict = verdicts[i];
        std::cout << "segment " << i + 1 << ": ";
        if (!verdict.Accepted()) {
            std::cout << "refused (" << verdict.Code << "): " << verdict.Message << '\n';
            allVerified = false;
            continue;
        }
        std::cout << "verified: COIN " << *verdict.PassCoins << ", " << verdict.Games.size()
                  << " games in " << verdict.TicksRun << " ticks, ends with "
                  << MachineText(verdict.End) << '\n';
        if (arguments.Luck) {
            PrintLuck(verdict, run.Segments[i].Start.Seed);
        }
    }
    if (verdicts.empty()) {
        std::cout << "the run has no segments\n";
    }
    return allVerified ? 0 : 1;
}

}  // namespace

int VerifyCommand(int argc, char** argv) {
    VerifyArguments arguments;
    const cli::Option options[] = {
        {"real-time-factor", "F", 1,
         [&](auto values) {
             char* end = nullptr;
             const double factor = std::strtod(values[0], &end);
             if (end == values[0] || *end != '\0' || !(factor >= 0) || factor > 1e6) {
                 throw cli::UsageError("--real-time-factor F must be a number from 0 to 1000000");
             }
             arguments.Check.RealTimeFactor = factor;
         }},
        {"luck", nullptr, 0, [&](auto) { arguments.Luck = true; }},
    };
    return cli::RunCommand("pokoran-lab verify", VerifyUsage, argc, argv, options,
                           [&](const auto& operands) {
                               cli::ExpectOperands(operands, 1, "RUN");
                               arguments.RunPath = operands[0];
                               return Verify(arguments);
                           });
}

}  // namespace pokoran::lab
