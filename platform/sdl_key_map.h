#pragma once

#include <SDL.h>

#include <cstdint>

namespace pokoran::platform {

// The Windows-style virtual-key code the game's key handler takes for an SDL key: Enter 13,
// Escape 27, Space 32, arrows 37 to 40, F1 112 and so on; letters and digits by their upper-case
// character. Keys without such a code give 0 (they still reach the handler: any key in play
// blanks the back surface).
std::uint16_t VirtualKeyFromSdl(SDL_Keycode key);

// A key press as the key handler takes it.
struct KeyPress {
    std::uint16_t Key = 0;
    std::uint8_t Shift = 0;
};

// The key press for an SDL key. F11, the full-screen key of today's desktops (many of which keep
// Alt+F2 for themselves), arrives as Alt+F2 with the modifiers held, so it runs the same
// display-mode toggle and nothing else; every other key is its virtual-key code.
KeyPress KeyPressFromSdl(const SDL_Keysym& key);

// The ShiftKeys bits (Shift 1, Alt 2, Ctrl 4) held in an SDL modifier state; either side counts.
std::uint8_t ShiftKeysFromSdl(std::uint16_t modifiers);

}  // namespace pokoran::platform
