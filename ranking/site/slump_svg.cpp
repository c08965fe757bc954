#include "ranking/site/slump_svg.h"

#include <algorithm>
#include <sstream>

namespace pokoran::ranking {

namespace {
constexpr int Width = 640;
constexpr int Height = 240;
constexpr int Margin = 40;
constexpr std::size_t MaxPoints = 640;  // one a pixel column is all a reader can see
}  // namespace

std::string SlumpSvg(const std::vector<std::int64_t>& slump) {
    std::int64_t low = 0;
    std::int64_t high = 0;
    for (const std::int64_t value : slump) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    if (high == low) {
        high = low + 1;
    }
    const double plotWidth = Width - 2 * Margin;
    const double plotHeight = Height - 2 * Margin;
    const std::size_t games = slump.size();
    auto x = [&](std::size_t game) {
        return Margin + (games <= 1 ? 0.0 : plotWidth * game / static_cast<double>(games - 1));
    };
    auto y = [&](std::int64_t value) {
        return Margin +
               plotHeight * static_cast<double>(high - value) / static_cast<double>(high - low);
    };
    std::ostringstream svg;
    svg.precision(1);
    svg << std::fixed;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << Width << ' ' << Height
        << "\" width=\"" << Width << "\" height=\"" << Height
        << "\" role=\"img\" aria-label=\"slump graph\">"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#000\"/>"
        << "<line x1=\"" << Margin << "\" x2=\"" << Width - Margin << "\" y1=\"" << y(0)
        << "\" y2=\"" << y(0) << "\" stroke=\"#888\" stroke-dasharray=\"4 4\"/>"
        << "<text x=\"4\" y=\"" << y(high) + 4 << "\" fill=\"#ccc\" font-size=\"12\">" << high
        << "</text><text x=\"4\" y=\"" << y(low) + 4 << "\" fill=\"#ccc\" font-size=\"12\">" << low
        << "</text><text x=\"" << Width - Margin << "\" y=\"" << Height - 8
        << "\" fill=\"#ccc\" font-size=\"12\" text-anchor=\"end\">" << games
        << " G</text><polyline fill=\"none\" stroke=\"#0ff\" stroke-width=\"1.5\" points=\"";
    const std::size_t step = std::max<std::size_t>(1, games / MaxPoints);
    svg << x(0) << ',' << y(0);
    for (std::size_t game = 0; game < games; game += step) {
        svg << ' ' << x(game) << ',' << y(slump[game]);
    }
    if (games > 0) {
        svg << ' ' << x(games - 1) << ',' << y(slump.back());
    }
    svg << "\"/></svg>\n";
    return svg.str();
}

}  // namespace pokoran::ranking
