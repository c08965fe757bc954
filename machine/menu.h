#pragma once

#include "machine/machine_state.h"

namespace pokoran {

inline constexpr int MenuRows = 5;

// Scrolls the three menu columns one tick on (reel i by i pixels, looping every 280).
void ScrollMenuColumns(MachineState& state);

// Carries out the selected menu row. Returns true when the row is the quit row, which the
// key handler then treats as Escape.
bool CarryOutMenuRow(MachineState& state);

}  // namespace pokoran
