#pragma once

#include <cstdint>

namespace pokoran {

// Coins * numerator / denominator rounded to the nearest integer, an exact half to the even
// neighbour (the quit and change-machine reductions). Exact for every 32-bit count.
std::int32_t ScaleCoinsRoundHalfEven(std::int32_t coins, std::int32_t numerator,
                                     std::int32_t denominator);

// Adds a paid coin. A count already at the largest 32-bit value stays there instead of
// wrapping into a negative credit.
std::int32_t AddCoinSaturating(std::int32_t coins);

}  // namespace pokoran
