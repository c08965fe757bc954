#include "platform/sdl_key_map.h"

#include "machine/key_handler.h"

namespace pokoran::platform {

std::uint16_t VirtualKeyFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<std::uint16_t>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<std::uint16_t>(key);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<std::uint16_t>(Keys::F1 + (key - SDLK_F1));
    }
    if (key >= SDLK_F13 && key <= SDLK_F24) {
        return static_cast<std::uint16_t>(Keys::F1 + 12 + (key - SDLK_F13));
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return static_cast<std::uint16_t>(0x61 + (key - SDLK_KP_1));
    }
    switch (key) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            return Keys::Enter;
        case SDLK_ESCAPE:
            return Keys::Escape;
        case SDLK_SPACE:
            return Keys::Space;
        case SDLK_LEFT:
            return 0x25;
        case SDLK_UP:
            return Keys::Up;
        case SDLK_RIGHT:
            return Keys::Right;
        case SDLK_DOWN:
            return Keys::Down;
        case SDLK_BACKSPACE:
            return 0x08;
        case SDLK_TAB:
            return 0x09;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return 0x10;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return 0x11;
        case SDLK_LALT:
        case SDLK_RALT:
            return 0x12;
        case SDLK_PAUSE:
            return 0x13;
        case SDLK_CAPSLOCK:
            return 0x14;
        case SDLK_PAGEUP:
            return 0x21;
        case SDLK_PAGEDOWN:
            return 0x22;
        case SDLK_END:
            return 0x23;
        case SDLK_HOME:
            return 0x24;
        case SDLK_PRINTSCREEN:
            return 0x2C;
        case SDLK_INSERT:
            return 0x2D;
        case SDLK_DELETE:
            return 0x2E;
        case SDLK_LGUI:
            return 0x5B;
        case SDLK_RGUI:
            return 0x5C;
        case SDLK_APPLICATION:
            return 0x5D;
        case SDLK_KP_0:
            return 0x60;
        case SDLK_KP_MULTIPLY:
            return 0x6A;
        case SDLK_KP_PLUS:
            return 0x6B;
        case SDLK_KP_MINUS:
            return 0x6D;
        case SDLK_KP_PERIOD:
            return 0x6E;
        case SDLK_KP_DIVIDE:
            return 0x6F;
        case SDLK_NUMLOCKCLEAR:
            return 0x90;
        case SDLK_SCROLLLOCK:
            return 0x91;
        case SDLK_SEMICOLON:
            return 0xBA;
        case SDLK_EQUALS:
            return 0xBB;
        case SDLK_COMMA:
            return 0xBC;
        case SDLK_MINUS:
            return 0xBD;
        case SDLK_PERIOD:
            return 0xBE;
        case SDLK_SLASH:
            return 0xBF;
        case SDLK_BACKQUOTE:
            return 0xC0;
        case SDLK_LEFTBRACKET:
            return 0xDB;
        case SDLK_BACKSLASH:
            return 0xDC;
        case SDLK_RIGHTBRACKET:
            return 0xDD;
        case SDLK_QUOTE:
            return 0xDE;
        default:
            return 0;
    }
}

KeyPress KeyPressFromSdl(const SDL_Keysym& key) {
    KeyPress press{VirtualKeyFromSdl(key.sym), ShiftKeysFromSdl(key.mod)};
    if (key.sym == SDLK_F11) {
        press.Key = Keys::F2;
        press.Shift |= ShiftKeys::Alt;
    }
    return press;
}

std::uint8_t ShiftKeysFromSdl(std::uint16_t modifiers) {
    std::uint8_t shift = 0;
    if ((modifiers & KMOD_SHIFT) != 0) {
        shift |= ShiftKeys::Shift;
    }
    if ((modifiers & KMOD_ALT) != 0) {
        shift |= ShiftKeys::Alt;
    }
    if ((modifiers & KMOD_CTRL) != 0) {
        shift |= ShiftKeys::Ctrl;
    }
    return shift;
}

}  // namespace pokoran::platform
