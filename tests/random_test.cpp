/*
 * Checks the random number generator against fixed sequences, in which each result depends on the
 * draws before it.
 */
#include <gtest/gtest.h>

#include "machine/random.h"

namespace pokoran {
namespace {

// Values worked out independently from state' = state * 134775813 + 1 and (state' * n) >> 32.
TEST(Generator, FollowsTheLinearCongruentialSequence) {
    Generator generator;
    EXPECT_EQ(generator.Random(7), 0u);
    EXPECT_EQ(generator.Random(7), 0u);
    EXPECT_EQ(generator.Random(7), 6u);
    EXPECT_EQ(generator.Random(1000), 202u);
    // With the largest range the result is the new state minus 1, so this draw exposes nearly the
    // whole state.
    EXPECT_EQ(generator.Random(4294967295u), 1172187916u);
    EXPECT_EQ(generator.State, 1172187917u);

    generator.State = 123456789;
    EXPECT_EQ(generator.Random(10), 5u);
    EXPECT_EQ(generator.Random(10), 3u);
    EXPECT_EQ(generator.Random(10), 3u);
    EXPECT_EQ(generator.State, 1678830432u);
}

TEST(Generator, StaysBelowTheRangeAndAdvancesEvenForOne) {
    Generator generator;
    generator.State = 0xFFFFFFFFu;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t before = generator.State;
        EXPECT_EQ(generator.Random(1), 0u);
        // No state can follow itself: the multiplier minus 1 is even, so the step changes every
        // state by an odd amount.
        EXPECT_NE(generator.State, before);
        EXPECT_LT(generator.Random(3), 3u);
    }
}

}  // namespace
}  // namespace pokoran
