#pragma once

#include <cstdint>

#include "replay/replay_script.h"

namespace pokoran::replay {

// How a segment's result compares with the same play at a person's timing. The generator
// moves on every tick, so the tick a game starts on picks its outcome: a tool that knows the
// seed can choose it, a person cannot. Replaying the same keys, each one after the wait the
// player left before it give or take a person's unsteadiness, shows what honest hands get from
// the same start.
struct LuckOptions {
    int Replays = 200;
    std::int64_t TickBudget = 30'000'000;  // over all replays; fewer replays for long segments
    std::uint64_t Seed = 1;                // of the timings, so that a check can be repeated
    int Spread = 4;                        // ticks either way a person's press wanders
};

struct LuckResult {
    int Replays = 0;  // run within the budget
    int Below = 0;    // replays that ended with less
    int Ties = 0;
    std::int32_t Best = 0;  // the best replay's result
    // Share of replays beaten, ties counting half, in percent.
    double Percentile() const {
        return Replays == 0 ? 0.0 : 100.0 * (Below + 0.5 * Ties) / Replays;
    }
    // Beyond every replay: play no one's hands are likely to have made.
    bool BeyondEvery() const { return Replays > 0 && Below == Replays; }
};

// `script` as run (with its start), and the COIN its last password screen showed.
LuckResult CheckLuck(const ReplayScript& script, std::int32_t passCoins,
                     const LuckOptions& options = {});

}  // namespace pokoran::replay
