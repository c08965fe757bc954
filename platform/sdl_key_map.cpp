#include "platform/sdl_key_map.h"

#include "machine/key_handler.h"
#include "machine/key_names.h"

namespace pokoran::platform {

namespace {

struct SdlKey {
    SDL_Keycode Sdl;
    std::uint16_t Code;
};

// SDL's keys by the input vocabulary's names (machine/key_names.h); a name it lacks stops the
// build. Letters, digits and the function and keypad digit keys are ranges below.
constexpr SdlKey NamedKeys[] = {
    {SDLK_RETURN, KeyCodeNamed("enter")},
    {SDLK_RETURN2, KeyCodeNamed("enter")},
    {SDLK_KP_ENTER, KeyCodeNamed("enter")},
    {SDLK_ESCAPE, KeyCodeNamed("escape")},
    {SDLK_SPACE, KeyCodeNamed("space")},
    {SDLK_LEFT, KeyCodeNamed("left")},
    {SDLK_UP, KeyCodeNamed("up")},
    {SDLK_RIGHT, KeyCodeNamed("right")},
    {SDLK_DOWN, KeyCodeNamed("down")},
    {SDLK_BACKSPACE, KeyCodeNamed("backspace")},
    {SDLK_TAB, KeyCodeNamed("tab")},
    {SDLK_LSHIFT, KeyCodeNamed("shift")},
    {SDLK_RSHIFT, KeyCodeNamed("shift")},
    {SDLK_LCTRL, KeyCodeNamed("ctrl")},
    {SDLK_RCTRL, KeyCodeNamed("ctrl")},
    {SDLK_LALT, KeyCodeNamed("alt")},
    {SDLK_RALT, KeyCodeNamed("alt")},
    {SDLK_PAUSE, KeyCodeNamed("pause")},
    {SDLK_CAPSLOCK, KeyCodeNamed("capslock")},
    {SDLK_PAGEUP, KeyCodeNamed("pageup")},
    {SDLK_PAGEDOWN, KeyCodeNamed("pagedown")},
    {SDLK_END, KeyCodeNamed("end")},
    {SDLK_HOME, KeyCodeNamed("home")},
    {SDLK_PRINTSCREEN, KeyCodeNamed("printscreen")},
    {SDLK_INSERT, KeyCodeNamed("insert")},
    {SDLK_DELETE, KeyCodeNamed("delete")},
    {SDLK_LGUI, KeyCodeNamed("leftsystem")},
    {SDLK_RGUI, KeyCodeNamed("rightsystem")},
    {SDLK_APPLICATION, KeyCodeNamed("application")},
    {SDLK_KP_0, KeyCodeNamed("numpad0")},
    {SDLK_KP_MULTIPLY, KeyCodeNamed("multiply")},
    {SDLK_KP_PLUS, KeyCodeNamed("add")},
    {SDLK_KP_MINUS, KeyCodeNamed("subtract")},
    {SDLK_KP_PERIOD, KeyCodeNamed("decimal")},
    {SDLK_KP_DIVIDE, KeyCodeNamed("divide")},
    {SDLK_NUMLOCKCLEAR, KeyCodeNamed("numlock")},
    {SDLK_SCROLLLOCK, KeyCodeNamed("scrolllock")},
    {SDLK_SEMICOLON, KeyCodeNamed("semicolon")},
    {SDLK_EQUALS, KeyCodeNamed("equals")},
    {SDLK_COMMA, KeyCodeNamed("comma")},
    {SDLK_MINUS, KeyCodeNamed("minus")},
    {SDLK_PERIOD, KeyCodeNamed("period")},
    {SDLK_SLASH, KeyCodeNamed("slash")},
    {SDLK_BACKQUOTE, KeyCodeNamed("backquote")},
    {SDLK_LEFTBRACKET, KeyCodeNamed("leftbracket")},
    {SDLK_BACKSLASH, KeyCodeNamed("backslash")},
    {SDLK_RIGHTBRACKET, KeyCodeNamed("rightbracket")},
    {SDLK_QUOTE, KeyCodeNamed("quote")},
};

}  // namespace

std::uint16_t VirtualKeyFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<std::uint16_t>(KeyCodeNamed("a") + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<std::uint16_t>(KeyCodeNamed("0") + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<std::uint16_t>(KeyCodeNamed("f1") + (key - SDLK_F1));
    }
    if (key >= SDLK_F13 && key <= SDLK_F24) {
        return static_cast<std::uint16_t>(KeyCodeNamed("f13") + (key - SDLK_F13));
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return static_cast<std::uint16_t>(KeyCodeNamed("numpad1") + (key - SDLK_KP_1));
    }
    for (const SdlKey& named : NamedKeys) {
        if (named.Sdl == key) {
            return named.Code;
        }
    }
    return 0;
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
