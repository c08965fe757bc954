#include <benchmark/benchmark.h>

#include "machine/key_handler.h"
#include "machine/reels.h"
#include "machine/start_up.h"
#include "machine/tick.h"
#include "platform/glyph_table.h"
#include "platform/image_list.h"
#include "screens/screens.h"

namespace pokoran {
namespace {

// Everything a frame is drawn with, as the window has it.
struct FrameBench {
    platform::ImageList Images;
    std::unique_ptr<platform::TextCanvas> Canvas = platform::CreateBuiltInGlyphCanvas();
    screens::ReelSurfaces Reels = screens::MakeReelSurfaces();
    platform::Surface Back{platform::ScreenWidth, platform::ScreenHeight};
    MachineState State;

    explicit FrameBench(std::uint32_t seed) {
        screens::PaintReelSurfaces(Reels, Images);
        FormCreate(State, seed, StoredMachine{1000000, 4, 5, 0, true});
    }

    // Ticks until one draws, then draws it: one frame of whatever screen the state is on.
    void Frame() {
        TickReport report;
        do {
            report = DXTimer1Timer(State);
            PlaySoundCue(State, report, true);
        } while (!report.DrawsFrame);
        screens::DrawFrame({Back, *Canvas, Images, Reels}, State, report);
    }
};

// One complete play frame: the tick's game steps, reels, board, lamps and both numbers,
// through game after game at bet 5 (spins, landings, payouts and the blinking lamps).
void BM_PlayFrame(benchmark::State& run) {
    FrameBench bench(42);
    for (auto _ : run) {
        if (bench.State.GameState == GameStates::Play && bench.State.SpinPhase == 0) {
            for (int i = 0; i < 5; ++i) {
                std::uint16_t key = Keys::Space;
                FormKeyDown(bench.State, key, 0);
            }
        }
        bench.Frame();
        benchmark::DoNotOptimize(bench.Back.Pixels().data());
    }
}
BENCHMARK(BM_PlayFrame);

void BM_MenuFrame(benchmark::State& run) {
    FrameBench bench(42);
    bench.State.GameState = GameStates::Menu;
    for (auto _ : run) {
        bench.Frame();
        benchmark::DoNotOptimize(bench.Back.Pixels().data());
    }
}
BENCHMARK(BM_MenuFrame);

void BM_PasswordFrame(benchmark::State& run) {
    FrameBench bench(42);
    bench.State.GameState = GameStates::Password;
    bench.State.PasswordCoins = 12345;
    for (auto _ : run) {
        bench.Frame();
        benchmark::DoNotOptimize(bench.Back.Pixels().data());
    }
}
BENCHMARK(BM_PasswordFrame);

// The yardstick: copying one whole 320 x 240 frame, as a flip does.
void BM_CopyFrame(benchmark::State& run) {
    platform::Surface back(platform::ScreenWidth, platform::ScreenHeight);
    platform::Surface shown(platform::ScreenWidth, platform::ScreenHeight);
    back.Fill(0x123456);
    for (auto _ : run) {
        shown = back;
        benchmark::DoNotOptimize(shown.Pixels().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFrame);

}  // namespace
}  // namespace pokoran
