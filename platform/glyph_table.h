#pragma once

#include <span>

#include "platform/glyph_canvas.h"

namespace pokoran::platform {

// The glyph tables of every character the game draws, in its five sizes, made when the
// program is built from the desktop's text canvas (a generated source).
std::span<const GlyphFace> BuiltInGlyphFaces();

}  // namespace pokoran::platform
