// A steady tone through the game's own sound service, and the gaps in a recording of it: the
// two halves of scripts/measure-sound, which finds the device buffer that rides out a busy CPU.
// Usage: pokoran-sound-probe play BUFFER-FRAMES SECONDS
//        pokoran-sound-probe gaps RECORDING   (raw signed 16-bit little-endian mono, 22050 Hz)
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl_sound.h"

namespace {

constexpr int Rate = pokoran::platform::SdlSound::OutputRate;

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}
void Put(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// A 441 Hz sine at half of full scale: never near zero for more than a sample.
std::vector<std::uint8_t> ToneWav(double seconds) {
    const auto frames = static_cast<std::uint32_t>(seconds * Rate);
    std::vector<std::uint8_t> wav;
    Put(wav, "RIFF");
    Put(wav, 36 + frames * 2, 4);
    Put(wav, "WAVE");
    Put(wav, "fmt ");
    Put(wav, 16, 4);
    Put(wav, 1, 2);
    Put(wav, 1, 2);
    Put(wav, Rate, 4);
    Put(wav, Rate * 2, 4);
    Put(wav, 2, 2);
    Put(wav, 16, 2);
    Put(wav, "data");
    Put(wav, frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * 441.0 * i / Rate);
        Put(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
    }
    return wav;
}

int Play(int bufferFrames, double seconds) {
    const std::vector<std::uint8_t> wav = ToneWav(seconds);
    const std::span<const std::uint8_t> clip(wav);
    pokoran::platform::SdlSound sound(std::span(&clip, 1), bufferFrames);
    sound.Open();
    if (!sound.Initialized()) {
        std::fprintf(stderr, "pokoran-sound-probe: no sound device\n");
        return 1;
    }
    sound.Play(0);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 0.5));
    return 0;
}

// Prints the tone's length and its gaps: runs of at least a millisecond near silence.
int Gaps(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<double> samples;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<std::uint8_t>(bytes[i]);
        const auto high = static_cast<std::uint8_t>(bytes[i + 1]);
        samples.push_back(static_cast<std::int16_t>(low | high << 8) / 32768.0);
    }
    std::size_t first = 0, last = samples.size();
    while (first < samples.size() && std::abs(samples[first]) < 0.1) {
        ++first;
    }
    while (last > first && std::abs(samples[last - 1]) < 0.1) {
        --last;
    }
    int gaps = 0;
    std::size_t longest = 0, silent = 0, run = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (std::abs(samples[i]) < 0.02) {
            ++run;
            continue;
        }
        if (run >= Rate / 1000) {
            ++gaps;
            silent += run;
            longest = std::max(longest, run);
            if (std::getenv("POKORAN_GAP_TIMES") != nullptr) {
                std::printf("gap at %.3f s, %.1f ms\n", static_cast<double>(i - run - first) / Rate,
                            1000.0 * run / Rate);
            }
        }
        run = 0;
    }
    std::printf("tone %.3f s, gaps %d, silent %.1f ms, longest %.1f ms\n",
                static_cast<double>(last - first) / Rate, gaps, 1000.0 * silent / Rate,
                1000.0 * longest / Rate);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "play" && argc == 4) {
        return Play(std::atoi(argv[2]), std::atof(argv[3]));
    }
    if (mode == "gaps" && argc == 3) {
        return Gaps(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: pokoran-sound-probe play BUFFER-FRAMES SECONDS\n"
                 "       pokoran-sound-probe gaps RECORDING\n");
    return 2;
}
