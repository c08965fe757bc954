/*
 * Reads the options of the par command, has the figures computed for the chosen bet, and prints
 * them as a table or as JSON. With --svg it also draws the long-run part as a chart of two panels.
 * The option handlers fill one ParArguments, which is read only once the command proper runs.
 */
#include <iostream>
#include <string>

#include "common/command_line.h"
#include "tools/par_sheet.h"
#include "tools/svg_chart.h"

namespace pokoran::lab {

namespace {

const char* const ParUsage =
    "usage: pokoran-lab par [--bet B] [--json] [--svg FILE]\n"
    "  --bet B     coins bet on every game, 1 to 5 (default 5)\n"
    "  --json      print the figures unrounded as one JSON object\n"
    "  --svg FILE  also draw the long run as an SVG chart\n";

struct ParArguments {
    int Bet = MaxBet;
    bool Json = false;
    std::string SvgPath;
};

ChartBar Bar(int label, double fraction) {
    ChartBar bar;
    bar.Label = std::to_string(label);
    // The sheet holds fractions and the chart shows percentages.
    bar.Value = 100 * fraction;
    return bar;
}

std::string ParChart(const ParSheet& sheet) {
    ChartPanel modes{"Share of games by Mode", "Mode", {}, std::nullopt, ""};
    for (int mode = 1; mode <= ModeCount; ++mode) {
        // Modes and Settings count from 1, their arrays from 0.
        modes.Bars.push_back(Bar(mode, sheet.LongRun.ModeShare[mode - 1]));
    }
    // The mark at 100 is where the payout equals the coins bet.
    ChartPanel settings{"Return by Setting", "Setting", {}, 100.0, "break-even"};
    for (int setting = 1; setting <= SettingCount; ++setting) {
        settings.Bars.push_back(Bar(setting, sheet.LongRun.ReturnBySetting[setting - 1]));
    }
    // Adding 0.5 before the cast rounds to the nearest whole percent: a return of 0.956 becomes
    // 96.1 and then 96. This holds for returns of zero or more.
    return RenderChart("Long run at bet " + std::to_string(sheet.Bet) + ": overall return " +
                           std::to_string(static_cast<int>(100 * sheet.LongRun.Return + 0.5)) +
                           " %",
                       {modes, settings}, "Exact figures by enumeration (pokoran-lab par).");
}

int PrintParSheet(const ParSheet& sheet, const ParArguments& arguments) {
    if (arguments.Json) {
        WriteParJson(sheet, std::cout);
    } else {
        WriteParTable(sheet, std::cout);
    }
    // The figures are already printed at this point, so a chart that cannot be written changes the
    // exit status to 1 but does not hold them back.
    if (!arguments.SvgPath.empty()) {
        std::string error;
        if (!WriteTextFile(arguments.SvgPath, ParChart(sheet), error)) {
            std::cerr << "pokoran-lab par: " << error << '\n';
            return 1;
        }
    }
    return 0;
}

}  // namespace

int ParCommand(int argc, char** argv) {
    ParArguments arguments;
    const cli::Option options[] = {
        {"bet", "B", 1,
         [&](auto values) {
             // The same range that ComputeParSheet accepts; a bet outside it would make that
             // throw.
             arguments.Bet = static_cast<int>(cli::WholeNumber("--bet", values[0], 1, MaxBet));
         }},
        {"json", nullptr, 0, [&](auto) { arguments.Json = true; }},
        {"svg", "FILE", 1, [&](auto values) { arguments.SvgPath = values[0]; }},
    };
    return cli::RunCommand("pokoran-lab par", ParUsage, argc, argv, options,
                           [&](const auto& operands) {
                               cli::ExpectOperands(operands, 0, "");
                               return PrintParSheet(ComputeParSheet(arguments.Bet), arguments);
                           });
}

}  // namespace pokoran::lab
