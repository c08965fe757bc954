#pragma once

#include <memory>
#include <span>

#include "platform/glyph_canvas.h"

namespace pokoran::platform {

// The glyph tables of every character the game draws, in its five sizes, made when the
// program is built with the text canvas on the font (a generated source).
std::span<const GlyphFace> BuiltInGlyphFaces();

// The text canvas of every program: the built-in tables, no font or renderer at run time.
inline std::unique_ptr<TextCanvas> CreateBuiltInGlyphCanvas() {
    return CreateGlyphCanvas(BuiltInGlyphFaces());
}

}  // namespace pokoran::platform
