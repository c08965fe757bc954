#include "machine/coin_arithmetic.h"

#include <limits>

namespace pokoran {

std::int32_t ScaleCoinsRoundHalfEven(std::int32_t coins, std::int32_t numerator,
                                     std::int32_t denominator) {
    const std::int64_t product = static_cast<std::int64_t>(coins) * numerator;
    std::int64_t quotient = product / denominator;
    std::int64_t remainder = product % denominator;
    if (remainder < 0) {  // floor division, so the remainder is in 0..denominator-1
        remainder += denominator;
        quotient -= 1;
    }
    const std::int64_t twice = 2 * remainder;
    if (twice > denominator || (twice == denominator && (quotient % 2) != 0)) {
        quotient += 1;
    }
    return static_cast<std::int32_t>(quotient);
}

std::int32_t AddCoinSaturating(std::int32_t coins) {
    return coins == std::numeric_limits<std::int32_t>::max() ? coins : coins + 1;
}

}  // namespace pokoran
