#pragma once

#include <string>

namespace pokoran::lab {

// `value` with `decimals` digits after the point; "-" for a figure without a value (NaN).
std::string Fixed(double value, int decimals);
// A fraction as a percentage: 0.5 gives "50.0 %" with one decimal.
std::string Percent(double fraction, int decimals);

}  // namespace pokoran::lab
