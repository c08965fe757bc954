/*
 * Computes the pass number for a coin count from constants the build supplies as macros, and stops
 * the build when a constant is out of range.
 */
#include "machine/pass_number.h"

namespace pokoran {

static_assert(POKORAN_PASS_MULTIPLIER > 0 && POKORAN_PASS_ADDEND > 0,
              "PassMultiplier and PassAddend must be positive");
// The lower bound also rules out division by zero, and the remainder's magnitude is then at most
// 998.
static_assert(POKORAN_PASS_MODULUS >= 100 && POKORAN_PASS_MODULUS <= 999,
              "PassModulus must have three digits");

const std::int32_t PassMultiplier = POKORAN_PASS_MULTIPLIER;
const std::int32_t PassAddend = POKORAN_PASS_ADDEND;
const std::int32_t PassModulus = POKORAN_PASS_MODULUS;
const std::string_view RankingPageAddress = POKORAN_RANKING_PAGE_ADDRESS;

std::int32_t PassNumber(std::int32_t coins, std::int32_t multiplier, std::int32_t addend,
                        std::int32_t modulus) {
    // Unsigned arithmetic wraps without undefined behaviour; the conversion back is modular.
    const std::uint32_t wrapped =
        static_cast<std::uint32_t>(coins) * static_cast<std::uint32_t>(multiplier) +
        static_cast<std::uint32_t>(addend);
    // The modulus must not be zero. A wrapped value of -205 with modulus 100 gives -5.
    return static_cast<std::int32_t>(wrapped) % modulus;
}

std::int32_t PassNumber(std::int32_t coins) {
    return PassNumber(coins, PassMultiplier, PassAddend, PassModulus);
}

}  // namespace pokoran
