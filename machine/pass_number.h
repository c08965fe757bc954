#pragma once

#include <cstdint>
#include <string_view>

namespace pokoran {

// Build settings (CMake cache PassMultiplier, PassAddend, PassModulus, RankingPageAddress),
// shared by the password screen and the ranking service so that both agree.
extern const std::int32_t PassMultiplier;
extern const std::int32_t PassAddend;
extern const std::int32_t PassModulus;  // three digits, so PassNumber has at most three
extern const std::string_view RankingPageAddress;

// coins × multiplier + addend wrapped to a signed 32-bit value, then its remainder by
// `modulus` with the sign of the dividend.
std::int32_t PassNumber(std::int32_t coins, std::int32_t multiplier, std::int32_t addend,
                        std::int32_t modulus);
// The same with the build settings: the number the password screen shows for `coins`.
std::int32_t PassNumber(std::int32_t coins);

}  // namespace pokoran
