// Verified play's costs: replaying a segment as the ranking checks it, the luck check of an
// hour of play, and the size of a long session's script as uploaded.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "replay/luck_check.h"
#include "replay/segment_check.h"
#include "support/played_script.h"

namespace {

using namespace pokoran;

const replay::SegmentStart Start{20261217, StoredMachine{1000, 3, 5, 0, false}};

std::string PlayedGames(int games) {
    testing::PlayStyle style;
    style.Games = games;
    return testing::PlayedScript(Start, style);
}

// A thousand games, checked as the service checks a segment.
void BM_VerifyThousandGames(benchmark::State& state) {
    const std::string script = PlayedGames(1000);
    for (auto _ : state) {
        const replay::SegmentVerdict verdict = replay::CheckSegment(Start, script);
        benchmark::DoNotOptimize(verdict.PassCoins);
    }
    state.counters["script_bytes"] = static_cast<double>(script.size());
}
BENCHMARK(BM_VerifyThousandGames)->Unit(benchmark::kMillisecond);

// An hour of play at a person's pace (about 870 games), against the default replays.
void BM_LuckCheckOfAnHour(benchmark::State& state) {
    const replay::SegmentVerdict verdict = replay::CheckSegment(Start, PlayedGames(870));
    for (auto _ : state) {
        const replay::LuckResult luck = replay::CheckLuck(verdict.Script, *verdict.PassCoins);
        state.counters["replays"] = luck.Replays;
    }
    state.counters["ticks"] = static_cast<double>(verdict.TicksRun);
}
BENCHMARK(BM_LuckCheckOfAnHour)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// Ten hours at a person's pace (about 8,700 games): what a player uploads, gzipped.
void BM_TenHoursUploaded(benchmark::State& state) {
    const std::string script = PlayedGames(8700);
    uLongf packed = 0;
    for (auto _ : state) {
        std::string out(compressBound(script.size()), '\0');
        packed = out.size();
        compress2(reinterpret_cast<Bytef*>(out.data()), &packed,
                  reinterpret_cast<const Bytef*>(script.data()), script.size(), 9);
    }
    state.counters["script_bytes"] = static_cast<double>(script.size());
    state.counters["gzip_bytes"] = static_cast<double>(packed + 18 - 6);  // gzip's frame, not zlib's
}
BENCHMARK(BM_TenHoursUploaded)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
