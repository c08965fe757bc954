#include "tools/svg_chart.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace pokoran::lab {

namespace {

constexpr double PanelWidth = 360;
constexpr double PanelHeight = 250;
constexpr double TitleHeight = 34;
constexpr double FootHeight = 26;
constexpr double PlotLeft = 46;    // room for the axis numbers
constexpr double PlotRight = 58;   // room for the reference's label
constexpr double PlotTop = 34;     // room for the panel title and bar labels
constexpr double PlotBottom = 40;  // room for the bar labels and axis label

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string AxisNumber(double value) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(value == std::round(value) ? 0 : 1) << value;
    return out.str();
}

std::string Number(double value) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << value;
    return out.str();
}

// A round top for the axis, so that its fifths are round too.
double AxisTop(double largest) {
    if (largest <= 0) {
        return 1;
    }
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    for (double step : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
        if (step * power >= largest) {
            return step * power;
        }
    }
    return 10 * power;
}

void DrawPanel(std::ostringstream& svg, const ChartPanel& panel, double left, double top) {
    const double plotLeft = left + PlotLeft;
    const double plotWidth = PanelWidth - PlotLeft - PlotRight;
    const double plotTop = top + PlotTop;
    const double plotHeight = PanelHeight - PlotTop - PlotBottom;
    const double plotBottom = plotTop + plotHeight;

    double largest = panel.Reference.value_or(0);
    for (const ChartBar& bar : panel.Bars) {
        largest =
            std::max({largest, bar.Value.value_or(0), bar.High.value_or(0), bar.Exact.value_or(0)});
    }
    const double axisTop = AxisTop(largest * 1.08);
    auto y = [&](double value) { return plotBottom - plotHeight * value / axisTop; };

    svg << "<text x=\"" << Number(left + PanelWidth / 2) << "\" y=\"" << Number(top + 18)
        << "\" class=\"panel\">" << Escaped(panel.Title) << "</text>\n";
    for (int tick = 0; tick <= 5; ++tick) {
        const double value = axisTop * tick / 5;
        svg << "<line x1=\"" << Number(plotLeft) << "\" y1=\"" << Number(y(value)) << "\" x2=\""
            << Number(plotLeft + plotWidth) << "\" y2=\"" << Number(y(value))
            << "\" class=\"grid\"/>\n"
            << "<text x=\"" << Number(plotLeft - 5) << "\" y=\"" << Number(y(value) + 4)
            << "\" class=\"axis\">" << AxisNumber(value) << " %</text>\n";
    }

    const double slot =
        plotWidth / static_cast<double>(std::max<std::size_t>(panel.Bars.size(), 1));
    for (std::size_t i = 0; i < panel.Bars.size(); ++i) {
        const ChartBar& bar = panel.Bars[i];
        const double centre = plotLeft + slot * (static_cast<double>(i) + 0.5);
        const double width = slot * 0.62;
        double labelTop = plotBottom;
        if (bar.Value) {
            svg << "<rect x=\"" << Number(centre - width / 2) << "\" y=\"" << Number(y(*bar.Value))
                << "\" width=\"" << Number(width) << "\" height=\""
                << Number(plotBottom - y(*bar.Value)) << "\" class=\"bar\"><title>"
                << Escaped(bar.Label) << ": " << Number(*bar.Value) << " %</title></rect>\n";
            labelTop = y(*bar.Value);
        }
        if (bar.Low && bar.High) {
            svg << "<path d=\"M" << Number(centre) << ' ' << Number(y(*bar.Low)) << "V"
                << Number(y(*bar.High)) << "M" << Number(centre - 4) << ' ' << Number(y(*bar.Low))
                << "h8M" << Number(centre - 4) << ' ' << Number(y(*bar.High))
                << "h8\" class=\"interval\"/>\n";
            labelTop = std::min(labelTop, y(*bar.High));
        }
        if (bar.Exact) {
            svg << "<path d=\"M" << Number(centre - width / 2 - 2) << ' ' << Number(y(*bar.Exact))
                << "h" << Number(width + 4) << "\" class=\"exact\"/>\n";
            labelTop = std::min(labelTop, y(*bar.Exact));
        }
        svg << "<text x=\"" << Number(centre) << "\" y=\"" << Number(labelTop - 4)
            << "\" class=\"value\">" << (bar.Value ? Number(*bar.Value) : "none") << "</text>\n"
            << "<text x=\"" << Number(centre) << "\" y=\"" << Number(plotBottom + 15)
            << "\" class=\"label\">" << Escaped(bar.Label) << "</text>\n";
    }
    if (panel.Reference) {
        svg << "<line x1=\"" << Number(plotLeft) << "\" y1=\"" << Number(y(*panel.Reference))
            << "\" x2=\"" << Number(plotLeft + plotWidth) << "\" y2=\""
            << Number(y(*panel.Reference)) << "\" class=\"reference\"/>\n"
            << "<text x=\"" << Number(plotLeft + plotWidth + 4) << "\" y=\""
            << Number(y(*panel.Reference) + 4) << "\" class=\"note\">"
            << Escaped(panel.ReferenceLabel) << "</text>\n";
    }
    svg << "<line x1=\"" << Number(plotLeft) << "\" y1=\"" << Number(plotBottom) << "\" x2=\""
        << Number(plotLeft + plotWidth) << "\" y2=\"" << Number(plotBottom)
        << "\" class=\"baseline\"/>\n"
        << "<text x=\"" << Number(plotLeft + plotWidth / 2) << "\" y=\"" << Number(plotBottom + 32)
        << "\" class=\"label\">" << Escaped(panel.AxisLabel) << "</text>\n";
}

}  // namespace

std::string RenderChart(const std::string& title, const std::vector<ChartPanel>& panels,
                        const std::string& footnote) {
    const double width = PanelWidth * static_cast<double>(std::max<std::size_t>(panels.size(), 1));
    const double height = TitleHeight + PanelHeight + FootHeight;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Number(width) << "\" height=\""
        << Number(height) << "\" viewBox=\"0 0 " << Number(width) << ' ' << Number(height)
        << "\" font-family=\"sans-serif\">\n"
        << "<style>\n"
           ".title{font-size:15px;font-weight:bold;text-anchor:middle}\n"
           ".panel{font-size:13px;text-anchor:middle}\n"
           ".axis{font-size:10px;text-anchor:end;fill:#555}\n"
           ".label{font-size:11px;text-anchor:middle}\n"
           ".value{font-size:10px;text-anchor:middle;fill:#333}\n"
           ".note{font-size:10px;text-anchor:start;fill:#a33}\n"
           ".foot{font-size:10px;fill:#555}\n"
           ".grid{stroke:#e4e4e4}\n"
           ".baseline{stroke:#444}\n"
           ".bar{fill:#4a7fb5}\n"
           ".interval{stroke:#111;fill:none}\n"
           ".exact{stroke:#d2691e;stroke-width:2.5}\n"
           ".reference{stroke:#a33;stroke-dasharray:5 4}\n"
           "</style>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
        << "<text x=\"" << Number(width / 2) << "\" y=\"22\" class=\"title\">" << Escaped(title)
        << "</text>\n";
    for (std::size_t i = 0; i < panels.size(); ++i) {
        DrawPanel(svg, panels[i], PanelWidth * static_cast<double>(i), TitleHeight);
    }
    svg << "<text x=\"10\" y=\"" << Number(height - 9) << "\" class=\"foot\">" << Escaped(footnote)
        << "</text>\n"
        << "</svg>\n";
    return svg.str();
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file << text;
        file.flush();
    }
    if (!file) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace pokoran::lab
