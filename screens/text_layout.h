#pragma once

#include <string_view>

#include "platform/services.h"

namespace pokoran::screens {

inline constexpr int ScreenCentre = 160;

// Left edge that centres `text` on the screen in the canvas's current font: 160 − w/2, with
// w/2 rounded down. A shadowed text is drawn here in its shadow colour, then one pixel up and
// left in its own colour: pass ScreenCentre - 1 for that second pass.
inline int CentredLeft(platform::TextCanvas& canvas, std::string_view text,
                       int centre = ScreenCentre) {
    return centre - canvas.TextWidth(text) / 2;
}

}  // namespace pokoran::screens
