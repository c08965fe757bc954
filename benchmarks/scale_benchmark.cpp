#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/scale_blit.h"
#include "platform/services.h"

namespace pokoran {
namespace {

// A 1280 x 1024 window surface as X11 gives it (XRGB8888), the frame enlarged four times.
constexpr int TargetWidth = 1280;
constexpr int TargetHeight = 1024;

struct ScaleBench {
    platform::Surface Frame{platform::ScreenWidth, platform::ScreenHeight};
    std::vector<std::uint32_t> Window = std::vector<std::uint32_t>(TargetWidth * TargetHeight);
    int Factor = platform::WholeScale(TargetWidth, TargetHeight, platform::ScreenWidth,
                                      platform::ScreenHeight);

    ScaleBench() {
        for (std::size_t i = 0; i < Frame.Pixels().size(); ++i) {
            Frame.Pixels()[i] = static_cast<platform::Colour>(i * 2654435761u) & 0xFFFFFF;
        }
    }
    platform::PixelTarget Target() {
        return {Window.data(), TargetWidth * 4, TargetWidth, TargetHeight, {16, 8, 0}};
    }
};

// The enlargement of one frame into the window surface, colours reordered on the way.
void BM_ScaleFrame(benchmark::State& run) {
    ScaleBench bench;
    const int left = (TargetWidth - platform::ScreenWidth * bench.Factor) / 2;
    const int top = (TargetHeight - platform::ScreenHeight * bench.Factor) / 2;
    for (auto _ : run) {
        platform::ScaleNearest(bench.Frame, bench.Factor, bench.Target(), left, top);
        benchmark::DoNotOptimize(bench.Window.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScaleFrame);

// What it is measured against: a plain copy of as many pixels, row by row.
void BM_CopyScaledSize(benchmark::State& run) {
    ScaleBench bench;
    const int width = platform::ScreenWidth * bench.Factor;
    const int height = platform::ScreenHeight * bench.Factor;
    std::vector<std::uint32_t> source(static_cast<std::size_t>(width) * height, 0x123456);
    for (auto _ : run) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(bench.Window.data() + static_cast<std::size_t>(y) * TargetWidth,
                        source.data() + static_cast<std::size_t>(y) * width,
                        static_cast<std::size_t>(width) * 4);
        }
        benchmark::DoNotOptimize(bench.Window.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyScaledSize);

}  // namespace
}  // namespace pokoran
