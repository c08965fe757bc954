#include <cstring>
#include <iostream>
#include <string>

#include "tools/lab_args.h"
#include "tools/par_sheet.h"
#include "tools/svg_chart.h"

namespace pokoran::lab {

namespace {

const char* const ParUsage =
    "usage: pokoran-lab par [--bet B] [--json] [--svg FILE]\n"
    "  --bet B     coins bet on every game, 1 to 5 (default 5)\n"
    "  --json      print the figures unrounded as one JSON object\n"
    "  --svg FILE  also draw the long run as an SVG chart\n";

ChartBar Bar(int label, double fraction) {
    ChartBar bar;
    bar.Label = std::to_string(label);
    bar.Value = 100 * fraction;
    return bar;
}

std::string ParChart(const ParSheet& sheet) {
    ChartPanel modes{"Share of games by Mode", "Mode", {}, std::nullopt, ""};
    for (int mode = 1; mode <= ModeCount; ++mode) {
        modes.Bars.push_back(Bar(mode, sheet.LongRun.ModeShare[mode - 1]));
    }
    ChartPanel settings{"Return by Setting", "Setting", {}, 100.0, "break-even"};
    for (int setting = 1; setting <= SettingCount; ++setting) {
        settings.Bars.push_back(Bar(setting, sheet.LongRun.ReturnBySetting[setting - 1]));
    }
    return RenderChart("Long run at bet " + std::to_string(sheet.Bet) + ": overall return " +
                           std::to_string(static_cast<int>(100 * sheet.LongRun.Return + 0.5)) +
                           " %",
                       {modes, settings}, "Exact figures by enumeration (pokoran-lab par).");
}

}  // namespace

int ParCommand(int argc, char** argv) {
    long long bet = MaxBet;
    bool json = false;
    std::string svgPath;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bet") == 0 && i + 1 < argc &&
            ParseWholeNumber(argv[i + 1], 1, MaxBet, bet)) {
            ++i;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--svg") == 0 && i + 1 < argc) {
            svgPath = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::cout << ParUsage;
            return 0;
        } else {
            std::cerr << "pokoran-lab par: bad argument '" << argv[i] << "'\n" << ParUsage;
            return 2;
        }
    }
    const ParSheet sheet = ComputeParSheet(static_cast<int>(bet));
    if (json) {
        WriteParJson(sheet, std::cout);
    } else {
        WriteParTable(sheet, std::cout);
    }
    if (!svgPath.empty()) {
        std::string error;
        if (!WriteTextFile(svgPath, ParChart(sheet), error)) {
            std::cerr << "pokoran-lab par: " << error << '\n';
            return 1;
        }
    }
    return 0;
}

}  // namespace pokoran::lab
