#pragma once

#include <cstdint>

#include "machine/machine_state.h"

namespace pokoran {

// Virtual-key codes the game looks at.
namespace Keys {
inline constexpr std::uint16_t Enter = 13;
inline constexpr std::uint16_t Escape = 27;
inline constexpr std::uint16_t Space = 32;
inline constexpr std::uint16_t Up = 38;
inline constexpr std::uint16_t Right = 39;
inline constexpr std::uint16_t Down = 40;
inline constexpr std::uint16_t F1 = 112;
inline constexpr std::uint16_t F2 = 113;
inline constexpr std::uint16_t F4 = 115;  // Alt+F4 is left to the window system
}  // namespace Keys

// Modifier bits held with a key.
namespace ShiftKeys {
inline constexpr std::uint8_t Shift = 1;
inline constexpr std::uint8_t Alt = 2;
inline constexpr std::uint8_t Ctrl = 4;
}  // namespace ShiftKeys

// What the host must do after a key press, beyond the state changes already made.
struct KeyEffects {
    bool FillBackSurface = false;  // a key in play blanks the back surface first
    bool Quit = false;             // coins already reduced; end the program
    bool ToggleDisplayMode = false;
};

// The key handler, in its exact order for every GameState. `key` is updated as the handler
// consumes it (0) or turns the menu's quit row into Escape.
KeyEffects FormKeyDown(MachineState& state, std::uint16_t& key, std::uint8_t shift);

}  // namespace pokoran
