#pragma once

#include <SDL.h>

#include <cstdint>

namespace pokoran::platform {

// The Windows-style virtual-key code the game's key handler takes for an SDL key: Enter 13,
// Escape 27, Space 32, arrows 37 to 40, F1 112 and so on; letters and digits by their upper-case
// character. Keys without such a code give 0 (they still reach the handler: any key in play
// blanks the back surface).
std::uint16_t VirtualKeyFromSdl(SDL_Keycode key);

// The ShiftKeys bits (Shift 1, Alt 2, Ctrl 4) held in an SDL modifier state; either side counts.
std::uint8_t ShiftKeysFromSdl(std::uint16_t modifiers);

}  // namespace pokoran::platform
