#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "machine/random.h"

namespace pokoran::testing {

// Answers each Random(n) from a script of (n, value) pairs, failing the test when the rule
// code asks for a different n or for more numbers than scripted: the order and ranges of
// the draws are part of the game's behaviour.
class ScriptedRandom final : public RandomSource {
  public:
    explicit ScriptedRandom(std::vector<std::pair<std::uint32_t, std::uint32_t>> script)
        : script_(std::move(script)) {}

    std::uint32_t Random(std::uint32_t n) override {
        if (next_ >= script_.size()) {
            ADD_FAILURE() << "unscripted Random(" << n << ") after " << next_ << " draws";
            return 0;
        }
        const auto [expected, value] = script_[next_++];
        EXPECT_EQ(n, expected) << "draw " << next_ << " asked for the wrong range";
        return value;
    }

    bool Finished() const { return next_ == script_.size(); }
    std::size_t Used() const { return next_; }

  private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> script_;
    std::size_t next_ = 0;
};

}  // namespace pokoran::testing
