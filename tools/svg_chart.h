#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pokoran::lab {

struct ChartBar {
    std::string Label;
    // Per cent; none when nothing was measured (a simulation that never reached the bar's
    // Setting), which draws an empty slot.
    std::optional<double> Value;
    // A measured bar's 95 % interval and the exact value it estimates, both per cent.
    std::optional<double> Low;
    std::optional<double> High;
    std::optional<double> Exact;
};

struct ChartPanel {
    std::string Title;
    std::string AxisLabel;  // under the bars, e.g. "Mode"
    std::vector<ChartBar> Bars;
    std::optional<double> Reference;  // a dashed level across the panel, per cent
    std::string ReferenceLabel;
};

// Bar panels side by side in one small, self-contained SVG picture.
std::string RenderChart(const std::string& title, const std::vector<ChartPanel>& panels,
                        const std::string& footnote);

// Writes `text` to `path`; false (with the reason in `error`) when it cannot.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace pokoran::lab
