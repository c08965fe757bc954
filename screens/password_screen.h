#pragma once

#include "screens/screens.h"

namespace pokoran::screens {

// The password frame: black, the title, the way back, "COIN:" and "PASS:" lines in aqua, and
// the message and the ranking page's address in `flicker`, which changes every frame.
void DrawPasswordScreen(const FrameTools& tools, const MachineState& state,
                        platform::Colour flicker);

}  // namespace pokoran::screens
