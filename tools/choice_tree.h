#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "machine/machine_state.h"
#include "machine/random.h"
#include "machine/state_fields.h"

namespace pokoran::lab {

// A piece of the game's rule code (DrawOutcome, EvaluateBetLines, DriftMode, ...) run from a
// state with a given source of chance.
using RuleCode = std::function<void(MachineState&, RandomSource&)>;

// One way the rule code can end: the state it leaves and the exact chance of getting there.
struct Ending {
    MachineState State;
    double Chance = 0;
};

// The fields of a state that count when endings or paths are compared, as `add(value)` calls.
// Left out: the generator, which the tree replaces, and each reel's Offset, which only says
// where the reel is drawn: no rule of the draw, the evaluation or the drift reads it and no
// figure does, but the drift's and the evaluation's one-pixel nudges would otherwise split
// every path in two.
template <typename Add>
constexpr void ForEachStateKeyValue(const MachineState& state, Add&& add) {
    ForEachField(state, [&](FieldLabel, const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, LineValues<const MachineState>>) {
            for (std::int32_t line : value) {
                add(line);
            }
        } else if constexpr (std::is_same_v<T, TReel>) {
            ForEachReelField(value, [&](FieldLabel label, const auto& field) {
                if (label.Name != "offset") {
                    add(static_cast<std::int32_t>(NumberOf(field)));
                }
            });
        } else if constexpr (!std::is_same_v<T, Generator>) {
            add(static_cast<std::int32_t>(NumberOf(value)));
        }
    });
}

constexpr std::size_t StateKeyLength() {
    std::size_t length = 0;
    ForEachStateKeyValue(MachineState{}, [&](std::int32_t) { ++length; });
    return length;
}

using StateKey = std::array<std::int32_t, StateKeyLength()>;
StateKey KeyOf(const MachineState& state);

struct ChoiceTreeOptions {
    // Follow every value of every draw: one run of the code per leaf of the tree. Exact for
    // any code, and the reference the merged walk is tested against.
    bool MergePaths = false;
    // Draw sizes whose value nothing the caller reads depends on. Such a draw is answered with
    // 0 and is no branch point (weight 1). It must be the only draw of that size in the code.
    std::vector<std::uint32_t> UnreadSizes;
};

// Every way `code` can end when run from `start`, with its chance; endings with equal keys
// are added together (the first one's state is kept).
//
// With MergePaths the tree is walked draw by draw: each value of the next draw is tried, and
// paths that arrive at the following draw in states with equal keys, at the same depth and
// facing a draw of the same size (as near as a source can tell to the same place in the code),
// are followed as one. That is exact only when the code keeps nothing it drew in a local
// variable past its next draw, so that the state and the place in the code decide the rest.
// DriftMode compares each value as soon as it is drawn, and there the merged walk turns 10^17
// leaves into about 25000 runs. DrawOutcome does not qualify: Mode 1 holds the forced group in
// a local while it draws the group's member (the tests show the merged walk going wrong there).
std::vector<Ending> EnumerateChoices(const MachineState& start, const RuleCode& code,
                                     const ChoiceTreeOptions& options);

}  // namespace pokoran::lab
