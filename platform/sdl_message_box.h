#pragma once

#include <SDL.h>

#include <string>

namespace pokoran::platform {

// The window error boxes are shown over (they stay above it in full screen), or null before the
// window is shown. The display sets it; ShowErrorMessage (services.h) uses it.
void SetMessageBoxParent(SDL_Window* window);

// The display device for messages: the video driver and the display it was given.
std::string VideoDeviceName();

}  // namespace pokoran::platform
