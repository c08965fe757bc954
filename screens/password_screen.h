#pragma once

#include <cstdint>
#include <string_view>

#include "screens/screens.h"

namespace pokoran::screens {

// Build settings (CMake cache PassMultiplier, PassAddend, PassModulus, RankingPageAddress);
// they must agree with the ranking page.
extern const std::int32_t PassMultiplier;
extern const std::int32_t PassAddend;
extern const std::int32_t PassModulus;  // three digits, so PassNumber has at most three
extern const std::string_view RankingPageAddress;

// coins × multiplier + addend wrapped to a signed 32-bit value, then its remainder by
// `modulus` with the sign of the dividend.
std::int32_t PassNumber(std::int32_t coins, std::int32_t multiplier, std::int32_t addend,
                        std::int32_t modulus);
// The same with the build settings.
std::int32_t PassNumber(std::int32_t coins);

// The password frame: black, the title, the way back, "COIN:" and "PASS:" lines in aqua, and
// the message and the ranking page's address in `flicker`, which changes every frame.
void DrawPasswordScreen(const FrameTools& tools, const MachineState& state,
                        platform::Colour flicker);

}  // namespace pokoran::screens
