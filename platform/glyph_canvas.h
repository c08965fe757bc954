#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/services.h"

namespace pokoran::platform {

// A horizontal stretch of one glyph's pixels: the row from the cell's top, the column from the
// pen position (either may be negative).
struct GlyphRun {
    std::int16_t Row;
    std::int16_t Column;
    std::int16_t Length;
};

// One character of one size, as the desktop's text canvas lays it out.
struct Glyph {
    char32_t Code;
    // How far the pen moves on.
    std::int16_t Advance;
    // The glyph's box: how far right of the pen it reaches, the advance at least; and how far
    // left, 0 at most. A text's width runs over every box.
    std::int16_t Right;
    std::int16_t Left;
    std::uint32_t FirstRun;  // into the face's Runs
    std::uint32_t RunCount;
};

// One font size: every glyph the game draws in it, sorted by Code.
struct GlyphFace {
    int Points;
    int Height;  // the text cell's height, which a solid brush fills
    std::span<const Glyph> Glyphs;
    std::span<const GlyphRun> Runs;
};

// A text canvas that draws from glyph tables made by the desktop's canvas, pixel for pixel the
// same for every text made of the tables' characters: the browser has no font renderer. A
// character missing from the table is drawn as nothing and takes no room.
std::unique_ptr<TextCanvas> CreateGlyphCanvas(std::span<const GlyphFace> faces);

}  // namespace pokoran::platform
