#pragma once

#include <string_view>

#include "platform/services.h"

namespace pokoran::screens {

// Left edge that centres `text` on the screen in the canvas's current font: 160 − w/2, with
// w/2 rounded down. Shadows are drawn one pixel up and left of this, so pass 159 for them.
inline int CentredLeft(platform::TextCanvas& canvas, std::string_view text, int centre = 160) {
    return centre - canvas.TextWidth(text) / 2;
}

}  // namespace pokoran::screens
