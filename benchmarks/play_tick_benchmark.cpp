#include <benchmark/benchmark.h>

#include "machine/key_handler.h"
#include "machine/start_up.h"
#include "machine/tick.h"

namespace pokoran {
namespace {

MachineState FreshMachine(std::uint32_t seed) {
    MachineState state;
    FormCreate(state, seed, StoredMachine{1000000, 4, 5, 0, true});
    return state;
}

// A tick with its sound step, on a host whose sound is ready.
TickReport TickWithSound(MachineState& state) {
    TickReport report = DXTimer1Timer(state);
    PlaySoundCue(state, report, true);
    return report;
}

// One play tick of game logic: reels, stop orders, settlement, payout, the board's number.
void BM_PlayTick(benchmark::State& run) {
    MachineState state = FreshMachine(42);
    for (auto _ : run) {
        if (state.GameState == GameStates::Play && state.SpinPhase == 0) {
            std::uint16_t key = Keys::Space;
            for (int i = 0; i < 5; ++i) {
                key = Keys::Space;
                FormKeyDown(state, key, 0);
            }
        }
        benchmark::DoNotOptimize(TickWithSound(state));
    }
}
BENCHMARK(BM_PlayTick);

// A whole game at Bet 5, from the draw to the last coin paid.
void BM_FullGame(benchmark::State& run) {
    MachineState state = FreshMachine(7);
    std::int64_t ticks = 0;
    for (auto _ : run) {
        while (state.GameState != GameStates::Play) {
            TickWithSound(state);
            ++ticks;
        }
        for (int i = 0; i < 5; ++i) {
            std::uint16_t key = Keys::Space;
            FormKeyDown(state, key, 0);
        }
        while (state.GameState == GameStates::Play) {
            TickWithSound(state);
            ++ticks;
        }
        state.Coins = 1000000;
        benchmark::DoNotOptimize(state);
    }
    run.counters["ticks_per_game"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullGame);

}  // namespace
}  // namespace pokoran
