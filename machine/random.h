#pragma once

#include <cstdint>

namespace pokoran {

// Where a rule's chance comes from. The game uses Generator; the analysis tools substitute
// sources that enumerate or script the answers, so the same rule code serves both.
class RandomSource {
  public:
    // User-provided so that GCC 12 can run it at compile time, where the field list counts
    // the values of a whole MachineState (a defaulted virtual destructor it cannot).
    constexpr virtual ~RandomSource() {}
    // A value in 0..n-1; n is at least 1.
    virtual std::uint32_t Random(std::uint32_t n) = 0;
};

// The game's one generator: a 32-bit linear congruential state whose high product bits pick
// the value, so the sequence of every game is fixed by the seed.
class Generator final : public RandomSource {
  public:
    std::uint32_t State = 0;

    constexpr ~Generator() override {}

    std::uint32_t Random(std::uint32_t n) override {
        State = State * 134775813u + 1u;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(State) * n) >> 32);
    }

    bool operator==(const Generator& other) const { return State == other.State; }
};

}  // namespace pokoran
