#include <benchmark/benchmark.h>

#include "tools/par_sheet.h"
#include "tools/simulate.h"

namespace pokoran::lab {
namespace {

// The whole exact sheet: the draw's full trees, every evaluation, 64 drift walks, the chain.
void BM_ParSheet(benchmark::State& run) {
    for (auto _ : run) {
        benchmark::DoNotOptimize(ComputeParSheet(static_cast<int>(run.range(0))));
    }
}
BENCHMARK(BM_ParSheet)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);

// One DriftMode walk, merged: the part whose full tree would have 10^17 leaves.
void BM_DriftWalk(benchmark::State& run) {
    MachineState start;
    start.Mode = 5;
    start.Setting = 8;
    start.Bet = 5;
    for (auto _ : run) {
        benchmark::DoNotOptimize(ModeAfterDrift(start));
    }
}
BENCHMARK(BM_DriftWalk)->Unit(benchmark::kMicrosecond);

// Games played by the simulate command through the tick; items per second is games per
// second (the target is a million a minute).
void BM_SimulatedGame(benchmark::State& run) {
    SimulationOptions options;
    options.Bet = static_cast<int>(run.range(0));
    Simulation simulation(options);
    for (auto _ : run) {
        benchmark::DoNotOptimize(simulation.PlayGame());
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_SimulatedGame)->Arg(5)->Arg(1);

}  // namespace
}  // namespace pokoran::lab
