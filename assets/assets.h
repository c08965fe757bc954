#pragma once
// The game's pictures and sound clips, built into the program. Items are addressed by
// number, so the order of both lists is fixed.

#include <cstdint>
#include <span>

namespace pokoran::assets {

// An 8-bit indexed picture: one palette index a pixel, rows top first.
struct IndexedPicture {
    int Width, Height;
    std::span<const std::uint32_t> Palette;  // 0x00BBGGRR; entry 0 black
    std::span<const std::uint8_t> Pixels;    // Width * Height indexes
};

struct ImageItem {
    const char* Name;                 // "盤面", "ランプ", "リール"
    IndexedPicture Picture;           // converted from the committed .bmp when the program is built
    int PatternWidth, PatternHeight;  // patterns are numbered row by row, left to right
    bool Transparent;
    std::uint32_t KeyColour;  // 0x00BBGGRR: aqua 0xFFFF00, lime 0x00FF00; 0 when not transparent
};

struct WaveItem {
    const char* Name;                   // "ベット", ...; the three stop voices have short names
    std::span<const std::uint8_t> Wav;  // a whole RIFF WAVE file, PCM mono 22050 Hz
};

// Item 0 the board (two 320 x 240 patterns, aqua windows), 1 the lamps (ten 26 x 20 patterns,
// lime ground), 2 the reel symbols (six 50 x 40 patterns).
std::span<const ImageItem> ImageItems();
// Items 0-7 8-bit unsigned, 8-10 16-bit signed; cue c plays item c - 1. Each plays once, in
// any number of overlapping copies.
std::span<const WaveItem> WaveItems();

}  // namespace pokoran::assets
