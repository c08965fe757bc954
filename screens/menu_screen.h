#pragma once

#include <array>
#include <string_view>

#include "machine/menu.h"
#include "screens/screens.h"

namespace pokoran::screens {

// The menu's rows and the line describing each, indexed by MenuCursor.
extern const std::array<std::string_view, MenuRows> MenuItems;
extern const std::array<std::string_view, MenuRows> MenuHelp;

// The menu frame: black, the three scrolling reel columns at their MenuOffset (already
// advanced by the tick), then, unless ShowDebug, the title, key help, the selected row's help
// over a shadow of `helpShadow`, and the five rows with the selected one on a red box.
void DrawMenuScreen(const FrameTools& tools, const MachineState& state,
                    platform::Colour helpShadow);

}  // namespace pokoran::screens
