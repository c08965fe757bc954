// The built-in pictures and clips, decoded with SDL's own readers, checked for the facts the
// drawing and sound code rely on: item order, sizes, key colours and where they are, formats.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "assets/assets.h"
#include "machine/image_items.h"

namespace {

using pokoran::assets::ImageItem;
using pokoran::assets::ImageItems;
using pokoran::assets::WaveItem;
using pokoran::assets::WaveItems;
namespace Pictures = pokoran::Pictures;

constexpr std::uint32_t kAqua = 0xFFFF00;
constexpr std::uint32_t kLime = 0x00FF00;

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// The committed file an item is built from, read by SDL's own BMP reader.
SurfacePtr Decode(const ImageItem& item) {
    const char* const files[] = {"board", "lamps", "reels"};
    const auto index = static_cast<std::size_t>(&item - ImageItems().data());
    const std::string path = std::string(POKORAN_ASSETS_DIR) + "/images/" + files[index] + ".bmp";
    return SurfacePtr(SDL_LoadBMP(path.c_str()), &SDL_FreeSurface);
}

// 0x00BBGGRR, the game's way of writing colours.
std::uint32_t ColourAt(const SDL_Surface* s, int x, int y) {
    Uint8 index = static_cast<const Uint8*>(s->pixels)[y * s->pitch + x];
    SDL_Color c = s->format->palette->colors[index];
    return c.r | c.g << 8 | c.b << 16;
}

struct Rect {
    int X0, Y0, X1, Y1;  // corners inclusive
    bool Contains(int x, int y) const { return x >= X0 && x <= X1 && y >= Y0 && y <= Y1; }
};

TEST(ImageAssets, ItemsComeInOrderWithTheirGeometryAndFlags) {
    struct Expected {
        const char* Name;
        int Width, Height, PatternWidth, PatternHeight, Patterns;
        bool Transparent;
        std::uint32_t Key;
    };
    const Expected expected[] = {
        {"盤面", 640, 240, 320, 240, 2, true, kAqua},
        {"ランプ", 260, 20, 26, 20, 10, true, kLime},
        {"リール", 300, 40, 50, 40, 6, false, 0},
    };
    auto items = ImageItems();
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].Name);
        const ImageItem& item = items[i];
        EXPECT_EQ(std::string(item.Name), expected[i].Name);
        EXPECT_EQ(item.PatternWidth, expected[i].PatternWidth);
        EXPECT_EQ(item.PatternHeight, expected[i].PatternHeight);
        EXPECT_EQ(item.Transparent, expected[i].Transparent);
        EXPECT_EQ(item.KeyColour, expected[i].Key);

        SurfacePtr s = Decode(item);
        ASSERT_TRUE(s) << SDL_GetError();
        EXPECT_EQ(s->format->BitsPerPixel, 8);
        ASSERT_NE(s->format->palette, nullptr);
        EXPECT_EQ(s->format->palette->ncolors, 256);
        SDL_Color first = s->format->palette->colors[0];
        EXPECT_EQ(first.r | first.g | first.b, 0) << "palette entry 0 must be black";
        EXPECT_EQ(s->w, expected[i].Width);
        EXPECT_EQ(s->h, expected[i].Height);
        EXPECT_EQ((s->w / item.PatternWidth) * (s->h / item.PatternHeight), expected[i].Patterns);
        EXPECT_EQ(s->w % item.PatternWidth, 0);
        EXPECT_EQ(s->h % item.PatternHeight, 0);

        // A key colour held by two entries would leave one of them opaque.
        if (item.Transparent) {
            int keyEntries = 0;
            for (int e = 0; e < 256; ++e) {
                SDL_Color c = s->format->palette->colors[e];
                keyEntries +=
                    static_cast<std::uint32_t>(c.r | c.g << 8 | c.b << 16) == item.KeyColour;
            }
            EXPECT_EQ(keyEntries, 1);
        }
    }
}

// The build turns each file into palette and indexes; what the program draws is what the file
// holds, pixel for pixel.
TEST(ImageAssets, BuiltInPicturesHoldTheFilesPixels) {
    for (const ImageItem& item : ImageItems()) {
        SCOPED_TRACE(item.Name);
        SurfacePtr s = Decode(item);
        ASSERT_TRUE(s) << SDL_GetError();
        const pokoran::assets::IndexedPicture& built = item.Picture;
        ASSERT_EQ(built.Width, s->w);
        ASSERT_EQ(built.Height, s->h);
        ASSERT_EQ(built.Pixels.size(), static_cast<std::size_t>(s->w) * s->h);
        int wrong = 0;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                const std::uint8_t index = built.Pixels[static_cast<std::size_t>(y) * s->w + x];
                wrong += index >= built.Palette.size() ||
                         built.Palette[index] != ColourAt(s.get(), x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// In 8-bit full-screen mode one colour table serves all three pictures.
TEST(ImageAssets, AllPicturesTogetherFitOne256ColourTable) {
    std::vector<std::uint32_t> colours{0};
    for (const ImageItem& item : ImageItems()) {
        SurfacePtr s = Decode(item);
        ASSERT_TRUE(s);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                colours.push_back(ColourAt(s.get(), x, y));
    }
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_LE(colours.size(), 256u);
}

// The reels show through these openings and only these; the rest of the board hides what
// lies under it, in the normal and in the flashing pattern alike.
TEST(BoardImage, AquaCoversExactlyTheThreeReelWindowsInBothPatterns) {
    const Rect windows[] = {{30, 89, 84, 229}, {94, 89, 148, 229}, {158, 89, 213, 229}};
    SurfacePtr board = Decode(ImageItems()[Pictures::Board]);
    ASSERT_TRUE(board);
    for (int pattern = 0; pattern < 2; ++pattern) {
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                bool inWindow = std::any_of(std::begin(windows), std::end(windows),
                                            [&](const Rect& r) { return r.Contains(x, y); });
                bool aqua = ColourAt(board.get(), 320 * pattern + x, y) == kAqua;
                if (aqua != inWindow && wrong++ < 5)
                    ADD_FAILURE() << "pattern " << pattern << " (" << x << ", " << y << ") "
                                  << (aqua ? "aqua outside" : "not aqua inside") << " a window";
            }
        EXPECT_EQ(wrong, 0) << "pattern " << pattern;
    }
}

// The play screen writes red numbers into these boxes without a background.
TEST(BoardImage, WinAndCoinBoxesArePlainBlack) {
    const Rect boxes[] = {{257, 155, 287, 166}, {242, 194, 303, 208}};
    SurfacePtr board = Decode(ImageItems()[Pictures::Board]);
    ASSERT_TRUE(board);
    for (int pattern = 0; pattern < 2; ++pattern)
        for (const Rect& r : boxes)
            for (int y = r.Y0; y <= r.Y1; ++y)
                for (int x = r.X0; x <= r.X1; ++x)
                    ASSERT_EQ(ColourAt(board.get(), 320 * pattern + x, y), 0u)
                        << "pattern " << pattern << " (" << x << ", " << y << ")";
}

TEST(BoardImage, PaylineMarksAreBlueBesideTheWindows) {
    std::vector<std::pair<int, int>> pixels;
    for (int y : {119, 159, 199}) {
        for (int x = 26; x <= 29; ++x)
            pixels.push_back({x, y});
        for (int x = 214; x <= 219; ++x)
            pixels.push_back({x, y});
    }
    // The slanting marks of lines 4 and 5 span their rows from one end to the other.
    for (auto [x, y] : {std::pair{26, 99},
                        {29, 100},
                        {26, 219},
                        {29, 217},
                        {214, 102},
                        {219, 100},
                        {214, 216},
                        {219, 218}})
        pixels.push_back({x, y});
    SurfacePtr board = Decode(ImageItems()[Pictures::Board]);
    ASSERT_TRUE(board);
    for (int pattern = 0; pattern < 2; ++pattern)
        for (auto [x, y] : pixels) {
            std::uint32_t c = ColourAt(board.get(), 320 * pattern + x, y);
            int r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
            EXPECT_TRUE(b >= 200 && b > r + 100 && b > g + 100)
                << "pattern " << pattern << " (" << x << ", " << y << ") is " << std::hex << c;
        }
}

// Lamps are drawn at x 3 over the board's left margin: their ground must be lime all round,
// and their three right columns clear so the payline marks at x 26 to 28 stay visible.
TEST(LampImage, EachLampStandsOnLimeAndLeavesTheMarksClear) {
    SurfacePtr lamps = Decode(ImageItems()[Pictures::Lamps]);
    ASSERT_TRUE(lamps);
    std::vector<std::vector<std::uint32_t>> pictures;
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        std::vector<std::uint32_t> pixels;
        int lampPixels = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 26; ++x) {
                std::uint32_t c = ColourAt(lamps.get(), 26 * p + x, y);
                pixels.push_back(c);
                bool edge = x == 0 || y == 0 || y == 19 || x >= 23;
                if (edge) {
                    EXPECT_EQ(c, kLime) << "(" << x << ", " << y << ")";
                }
                lampPixels += c != kLime;
            }
        EXPECT_GT(lampPixels, 200);
        pictures.push_back(pixels);
    }
    for (int p = 0; p < 10; ++p)
        for (int q = p + 1; q < 10; ++q)
            EXPECT_NE(pictures[p], pictures[q]) << "patterns " << p << " and " << q;
}

TEST(ReelImage, SixDistinctSymbolsOnTheLightBlueGround) {
    constexpr std::uint32_t kLightBlue = 0xFF9966;  // red 102, green 153, blue 255
    SurfacePtr reels = Decode(ImageItems()[Pictures::Reels]);
    ASSERT_TRUE(reels);
    std::vector<std::vector<std::uint32_t>> symbols;
    for (int p = 0; p < 6; ++p) {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x)
                pixels.push_back(ColourAt(reels.get(), 50 * p + x, y));
        for (auto [x, y] : {std::pair{0, 0}, {49, 0}, {0, 39}, {49, 39}})
            EXPECT_EQ(pixels[y * 50 + x], kLightBlue)
                << "symbol " << p << " corner " << x << "," << y;
        for (const auto& other : symbols)
            EXPECT_NE(pixels, other) << "symbol " << p;
        symbols.push_back(pixels);
    }
}

// A clip as SDL's own reader decodes it: the format record it fills in, and the sample bytes.
struct DecodedWave {
    std::remove_pointer_t<decltype(SDL_LoadWAV_RW(nullptr, 0, nullptr, nullptr, nullptr))> Format{};
    std::vector<Uint8> Bytes;
};

std::optional<DecodedWave> DecodeWave(const WaveItem& item) {
    DecodedWave wave;
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(item.Wav.data(), static_cast<int>(item.Wav.size()));
    if (SDL_LoadWAV_RW(rw, 1, &wave.Format, &buffer, &bytes) == nullptr) {
        ADD_FAILURE() << item.Name << ": " << SDL_GetError();
        return std::nullopt;
    }
    wave.Bytes.assign(buffer, buffer + bytes);
    SDL_FreeWAV(buffer);
    return wave;
}

TEST(WaveAssets, ElevenClipsInOrderWithFormatAndLength) {
    struct Expected {
        const char* Name;
        int Bits;
        double Seconds;
    };
    const Expected expected[] = {
        {"ベット", 8, 0.29}, {"スタート", 8, 0.24}, {"小役", 8, 1.65},   {"ウンコ", 8, 0.63},
        {"リーチ", 8, 0.18}, {"和リーチ", 8, 0.32}, {"和尚", 8, 3.18},   {"メニュー", 8, 0.39},
        {nullptr, 16, 0.13}, {nullptr, 16, 0.17},   {nullptr, 16, 0.20},
    };
    auto items = WaveItems();
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("wave item " + std::to_string(i));
        const WaveItem& item = items[i];
        ASSERT_NE(item.Name, nullptr);
        if (expected[i].Name) {
            EXPECT_EQ(std::string(item.Name), expected[i].Name);
        }

        const std::optional<DecodedWave> wave = DecodeWave(item);
        ASSERT_TRUE(wave);
        const auto& format = wave->Format;
        const Uint8* buffer = wave->Bytes.data();
        const auto bytes = wave->Bytes.size();
        EXPECT_EQ(format.freq, 22050);
        EXPECT_EQ(format.channels, 1);
        EXPECT_EQ(format.format, expected[i].Bits == 8 ? AUDIO_U8 : AUDIO_S16LSB);

        int frames = static_cast<int>(bytes) / (expected[i].Bits / 8);
        double seconds = frames / 22050.0;
        // The length as the table gives it, to its hundredth of a second.
        EXPECT_NEAR(seconds, expected[i].Seconds, 0.005);

        // Levelled: clearly audible, never at full scale.
        double peak = 0;
        for (int f = 0; f < frames; ++f) {
            double v = expected[i].Bits == 8
                           ? (buffer[f] - 128) / 128.0
                           : static_cast<Sint16>(buffer[2 * f] | buffer[2 * f + 1] << 8) / 32768.0;
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_GT(peak, 0.3);
        EXPECT_LT(peak, 0.99);
    }
}

// A clip's samples as fractions of full scale.
std::vector<double> Samples(const WaveItem& item) {
    const std::optional<DecodedWave> wave = DecodeWave(item);
    if (!wave) {
        return {};
    }
    const std::vector<Uint8>& bytes = wave->Bytes;
    std::vector<double> samples;
    if (wave->Format.format == AUDIO_U8) {
        for (const Uint8 byte : bytes) {
            samples.push_back((byte - 128) / 128.0);
        }
    } else {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            samples.push_back(static_cast<Sint16>(bytes[i] | bytes[i + 1] << 8) / 32768.0);
        }
    }
    return samples;
}

// The RMS of the loudest 50 ms, in dB of full scale.
double LoudestFiftyMilliseconds(const std::vector<double>& samples) {
    const std::size_t window = 22050 / 20;
    double loudest = 0;
    for (std::size_t start = 0; start + window <= std::max(samples.size(), window); start += 50) {
        double sum = 0;
        for (std::size_t i = start; i < std::min(samples.size(), start + window); ++i) {
            sum += samples[i] * samples[i];
        }
        loudest = std::max(loudest, sum / window);
    }
    return 10 * std::log10(loudest);
}

TEST(WaveAssets, EveryClipStartsAndEndsWithoutAClickAndAllAreEquallyLoud) {
    // A device steps from silence to a clip's first sample and from its last back to silence;
    // two steps of the 8-bit clips' dither are inaudible, more than that clicks.
    constexpr double LargestEdgeStep = 2.5 / 128;
    std::vector<double> loudness;
    for (const WaveItem& item : WaveItems()) {
        SCOPED_TRACE(item.Name);
        const std::vector<double> samples = Samples(item);
        ASSERT_GT(samples.size(), 100u);
        EXPECT_LE(std::abs(samples.front()), LargestEdgeStep);
        EXPECT_LE(std::abs(samples.back()), LargestEdgeStep);
        // Not merely the very first and last sample: the first and last millisecond rise from
        // and fall to silence too.
        for (std::size_t i = 0; i < 22; ++i) {
            EXPECT_LE(std::abs(samples[i]), LargestEdgeStep + 0.05 * i) << "sample " << i;
            EXPECT_LE(std::abs(samples[samples.size() - 1 - i]), LargestEdgeStep + 0.05 * i)
                << "sample " << i << " from the end";
        }
        loudness.push_back(LoudestFiftyMilliseconds(samples));
    }
    const auto [quietest, loudest] = std::minmax_element(loudness.begin(), loudness.end());
    EXPECT_LE(*loudest - *quietest, 1.0) << "the quietest is item " << quietest - loudness.begin()
                                         << ", the loudest item " << loudest - loudness.begin();
}

TEST(WaveAssets, TheLongFanfareHasDiedAwayBeforeItsEnd) {
    const std::vector<double> samples = Samples(WaveItems()[6]);
    ASSERT_GT(samples.size(), 22050u);
    // The last 50 ms hold nothing but the 8-bit dither.
    const std::vector<double> tail(samples.end() - 22050 / 20, samples.end());
    EXPECT_LT(LoudestFiftyMilliseconds(tail), -40);
}

std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TEST(WaveAssets, RiffSizesCountEveryChunkAndItsPadByte) {
    for (const WaveItem& item : WaveItems()) {
        SCOPED_TRACE(item.Name);
        const std::span<const std::uint8_t> wav = item.Wav;
        ASSERT_GE(wav.size(), 44u);
        ASSERT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(LittleEndian32(wav, 4), wav.size() - 8);
        // The chunks, each padded to an even length, fill the file exactly.
        std::size_t at = 12;
        while (at + 8 <= wav.size()) {
            const std::uint32_t size = LittleEndian32(wav, at + 4);
            at += 8 + size + size % 2;
        }
        EXPECT_EQ(at, wav.size());
    }
}

}  // namespace
