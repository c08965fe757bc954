#include "platform/sdl_message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sdl_quit_signals.h"
#include "platform/services.h"

namespace pokoran::platform {

namespace {

SDL_Window* messageBoxParent = nullptr;

// The dummy and offscreen drivers have no screen; SDL would still try an X11 box through
// $DISPLAY and block a headless run on a box nobody sees.
bool VideoIsHeadless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        driver = std::getenv("SDL_VIDEODRIVER");
    }
    if (driver == nullptr) {
        return false;
    }
    const std::string_view name(driver);
    return name == "dummy" || name == "offscreen";
}

}  // namespace

void SetMessageBoxParent(SDL_Window* window) {
    messageBoxParent = window;
}

void ShowErrorMessage(const std::string& text, const std::string& detail) {
    if (!detail.empty()) {
        std::fprintf(stderr, "pokoran: %s\n", detail.c_str());
    }
    const std::string boxText = WithFullStop(text);
    // Once the program has been told to quit, no box waits for an answer.
    if (!VideoIsHeadless() && !QuitSignalled()) {
        SetMessageBoxOpen(true);
        const bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "ポコラン",
                                                    boxText.c_str(), messageBoxParent) == 0;
        SetMessageBoxOpen(false);
        if (shown && !QuitSignalled()) {
            return;
        }
    }
    std::fprintf(stderr, "ポコラン: %s\n", boxText.c_str());
}

void ShowError(const std::exception& error) {
    const auto* player = dynamic_cast<const PlayerError*>(&error);
    ShowErrorMessage(error.what(), player != nullptr ? player->Detail() : std::string());
}

std::string VideoDeviceName() {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = std::string("video driver ") + (driver != nullptr ? driver : "none");
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        if (const char* value = std::getenv(variable)) {
            name += std::string(", ") + variable + "=" + value;
        }
    }
    return name;
}

}  // namespace pokoran::platform
