/*
 * Finds each way a piece of rule code can end by running it again and again from one start state,
 * with chosen answers in place of random ones. A run is never suspended: to get back to a draw,
 * the code starts over and a source replays the recorded answers, so the code must behave the same
 * for the same state and draws. One walk visits every leaf in turn; the other goes level by level
 * and joins paths that reach the same place. Both hand finished states and their chances to an
 * EndingSet, which adds up those with equal keys.
 */
#include "tools/choice_tree.h"

#include <stdexcept>
#include <unordered_map>

namespace pokoran::lab {

StateKey KeyOf(const MachineState& s) {
    StateKey key{};
    std::size_t i = 0;
    // The index cannot run past the array, because StateKeyLength counts the calls of this same
    // visitor.
    ForEachStateKeyValue(s, [&](std::int32_t value) { key[i++] = value; });
    return key;
}

namespace {

struct KeyHash {
    std::size_t operator()(const StateKey& key) const {
        std::uint64_t hash = 14695981039346656037ull;
        for (std::int32_t value : key) {
            // The cast to 32 unsigned bits keeps a negative value from being sign-extended over
            // the upper half of the hash.
            hash = (hash ^ static_cast<std::uint32_t>(value)) * 1099511628211ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

inline bool IsUnread(const ChoiceTreeOptions& options, std::uint32_t n) {
    for (std::uint32_t size : options.UnreadSizes) {
        if (size == n) {
            return true;
        }
    }
    return false;
}

// Holds endings in order of first arrival, with index_ giving the position of each key. Positions
// stay valid because the vector only grows until Take moves it out; after that the index no longer
// matches and the set is spent.
class EndingSet {
  public:
    void Add(const MachineState& state, double chance) {
        const StateKey key = KeyOf(state);
        // Neighbouring leaves mostly end alike; skip the lookup for them.
        if (!endings_.empty() && key == lastKey_) {
            endings_[lastIndex_].Chance += chance;
            return;
        }
        const auto [it, added] = index_.try_emplace(key, endings_.size());
        if (added) {
            // Stored with chance 0, so that new and known endings both get their chance from the
            // one addition below.
            endings_.push_back({state, 0.0});
        }
        endings_[it->second].Chance += chance;
        lastKey_ = key;
        lastIndex_ = it->second;
    }
    std::vector<Ending> Take() { return std::move(endings_); }

  private:
    std::unordered_map<StateKey, std::size_t, KeyHash> index_;
    std::vector<Ending> endings_;
    StateKey lastKey_{};
    std::size_t lastIndex_ = 0;
};

// Replays a recorded path and extends it with 0 at every new branching draw, remembering the
// draw's size, so that the caller can count the path's last value up like an odometer.
class ExtendingSource final : public RandomSource {
  public:
    ExtendingSource(std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& sizes,
                    const ChoiceTreeOptions& options)
        : values_(values), sizes_(sizes), options_(options) {}

    std::uint32_t Random(std::uint32_t n) override {
        // Answered before the path is touched, so an unread draw takes up no place in it and next_
        // still matches the branching draws.
        if (IsUnread(options_, n)) {
            return 0;
        }
        if (next_ < values_.size()) {
            if (sizes_[next_] != n) {
                throw std::logic_error("rule code drew a different size on a replayed path");
            }
            return values_[next_++];
        }
        // These are FullTree's own vectors, so the extended path is still there for it to count up
        // after the run.
        values_.push_back(0);
        sizes_.push_back(n);
        ++next_;
        return 0;
    }

  private:
    std::vector<std::uint32_t>& values_;
    std::vector<std::uint32_t>& sizes_;
    const ChoiceTreeOptions& options_;
    std::size_t next_ = 0;
};

// Replays a path; at the first branching draw past it, records the draw's size and the state
// the code has reached, then answers 0 to let the code run out.
class ProbeSource final : public RandomSource {
  public:
    ProbeSource(const std::vector<std::uint32_t>& path, const ChoiceTreeOptions& options,
                const MachineState& running)
        : path_(path), options_(options), running_(running) {}

    std::uint32_t Random(std::uint32_t n) override {
        if (IsUnread(options_, n)) {
            return 0;
        }
        if (next_ < path_.size()) {
            const std::uint32_t value = path_[next_++];
            // A path carries no sizes here, so the one mismatch that can be noticed is a recorded
            // value too large for the draw.
            if (value >= n) {
                throw std::logic_error("rule code drew a different size on a replayed path");
            }
            return value;
        }
        if (!Reached) {
            Reached = true;
            NextSize = n;
            // This must be a copy: the code goes on changing the running state after the answer 0.
            // Reached then keeps later draws from overwriting it.
            AtNextDraw = running_;
        }
        return 0;
    }

    bool Reached = false;
    std::uint32_t NextSize = 0;
    MachineState AtNextDraw;

  private:
    const std::vector<std::uint32_t>& path_;
    const ChoiceTreeOptions& options_;
    // Must be the very object that the code is run on, or the snapshot would show some other
    // state.
    const MachineState& running_;
    std::size_t next_ = 0;
};

std::vector<Ending> FullTree(const MachineState& start, const RuleCode& code,
                             const ChoiceTreeOptions& options) {
    EndingSet endings;
    std::vector<std::uint32_t> values;
    std::vector<std::uint32_t> sizes;
    // With a draw of 2 followed by a draw of 3 the paths are 0-0, 0-1, 0-2, 1-0, 1-1, 1-2, each
    // with chance 1/6. Code without a branching draw leaves the path empty and gives a single
    // ending of chance 1.
    for (;;) {
        MachineState state = start;
        ExtendingSource source(values, sizes, options);
        code(state, source);
        double leaves = 1.0;
        for (std::uint32_t n : sizes) {
            leaves *= n;
        }
        endings.Add(state, 1.0 / leaves);
        // Drops last values that have reached their size minus 1. The next run refills the dropped
        // places with 0, and with whatever sizes the code then asks for.
        while (!values.empty() && values.back() + 1 == sizes.back()) {
            values.pop_back();
            sizes.pop_back();
        }
        if (values.empty()) {
            break;
        }
        ++values.back();
    }
    return endings.Take();
}

// One path standing for all that were merged into it: Values replays the first of them, Chance is
// their sum, and NextSize is the draw that follows Values.
struct OpenPath {
    std::vector<std::uint32_t> Values;
    double Chance = 0;
    std::uint32_t NextSize = 0;
};

struct DrawPlace {
    std::uint32_t Size;
    StateKey Key;
    bool operator==(const DrawPlace&) const = default;
};

struct DrawPlaceHash {
    std::size_t operator()(const DrawPlace& place) const {
        return KeyHash{}(place.Key) * 31u + place.Size;
    }
};

std::vector<Ending> MergedTree(const MachineState& start, const RuleCode& code,
                               const ChoiceTreeOptions& options) {
    EndingSet endings;
    // Returns the size of the draw after `path`, or 0 when the code ended first. `state` is left
    // as it was at that draw, or as the final state.
    auto probe = [&](const std::vector<std::uint32_t>& path, MachineState& state) {
        state = start;
        ProbeSource source(path, options, state);
        code(state, source);
        if (source.Reached) {
            state = source.AtNextDraw;
        }
        return source.Reached ? source.NextSize : 0u;
    };

    MachineState state;
    std::vector<OpenPath> level;
    if (const std::uint32_t size = probe({}, state); size == 0) {
        endings.Add(state, 1.0);
    } else {
        level.push_back({{}, 1.0, size});
    }
    // All paths in a level have the same number of values, and `places` starts empty for each
    // level, so only paths of equal depth can merge.
    while (!level.empty()) {
        std::vector<OpenPath> nextLevel;
        std::unordered_map<DrawPlace, std::size_t, DrawPlaceHash> places;
        for (const OpenPath& path : level) {
            std::vector<std::uint32_t> values = path.Values;
            values.push_back(0);
            const double share = path.Chance / path.NextSize;
            // Neighbouring values mostly lead to the same place: add them up as one run, which
            // also keeps the sum exact in the count.
            std::uint32_t runLength = 0;
            MachineState runState;
            StateKey runKey{};
            std::uint32_t runSize = 0;
            auto closeRun = [&] {
                if (runLength == 0) {
                    return;
                }
                const double chance = share * runLength;
                // Size 0 means the code has ended, so the run goes to the endings and not to the
                // next level.
                if (runSize == 0) {
                    endings.Add(runState, chance);
                    return;
                }
                const auto [it, added] =
                    places.try_emplace(DrawPlace{runSize, runKey}, nextLevel.size());
                if (added) {
                    // Copies `values` as it stands, so its last value must be set to the run's
                    // first before closeRun is called.
                    nextLevel.push_back({values, 0.0, runSize});
                }
                nextLevel[it->second].Chance += chance;
            };
            for (std::uint32_t v = 0; v < path.NextSize; ++v) {
                values.back() = v;
                const std::uint32_t size = probe(values, state);
                const StateKey key = KeyOf(state);
                if (runLength > 0 && size == runSize && key == runKey) {
                    ++runLength;
                    continue;
                }
                // The run's representative path ends in its first value.
                values.back() = v - runLength;
                closeRun();
                values.back() = v;
                runLength = 1;
                runState = state;
                runKey = key;
                runSize = size;
            }
            values.back() = path.NextSize - runLength;
            closeRun();
        }
        level = std::move(nextLevel);
    }
    return endings.Take();
}

}  // namespace

std::vector<Ending> EnumerateChoices(const MachineState& start, const RuleCode& code,
                                     const ChoiceTreeOptions& options) {
    return options.MergePaths ? MergedTree(start, code, options) : FullTree(start, code, options);
}

}  // namespace pokoran::lab
