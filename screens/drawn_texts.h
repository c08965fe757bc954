#pragma once

#include <string>
#include <vector>

#include "machine/machine_state.h"

namespace pokoran::screens {

// A text a screen draws, in its font size.
struct DrawnText {
    int Points;
    std::string Text;
    bool operator==(const DrawnText&) const = default;
};

// The texts the play screen (with the diagnostics line), the menu (at `state`'s MenuCursor)
// and the password screen draw for `state`, in drawing order: the glyph tables and their test
// learn the game's texts from the screens themselves.
std::vector<DrawnText> TextsDrawn(const MachineState& state);

}  // namespace pokoran::screens
