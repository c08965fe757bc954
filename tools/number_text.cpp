/*
 * Formats figures for the printed tables, with a fixed number of decimals.
 */
#include "tools/number_text.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace pokoran::lab {

std::string Fixed(double value, int decimals) {
    if (std::isnan(value)) {
        return "-";
    }
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

std::string Percent(double fraction, int decimals) {
    // A NaN stays NaN when multiplied, so it comes out as "- %".
    return Fixed(fraction * 100.0, decimals) + " %";
}

}  // namespace pokoran::lab
