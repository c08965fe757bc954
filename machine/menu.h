#pragma once

#include "machine/machine_state.h"

namespace pokoran {

// The menu's rows, top to bottom: the values of MenuCursor.
namespace MenuChoices {
enum Row : std::int32_t {
    Back = 0,
    FiftyCoins = 1,
    ChangeMachine = 2,
    Password = 3,
    Quit = 4,
};
}  // namespace MenuChoices

inline constexpr int MenuRows = MenuChoices::Quit + 1;

// Scrolls the three menu columns one tick on (reel i by i pixels, looping every 280).
void ScrollMenuColumns(MachineState& state);

// Carries out the selected menu row. Returns true when the row is the quit row, which the
// key handler then treats as Escape.
bool CarryOutMenuRow(MachineState& state);

}  // namespace pokoran
