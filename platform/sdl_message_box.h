#pragma once

#include <SDL.h>

namespace pokoran::platform {

// The window error boxes are shown over (they stay above it in full screen), or null before the
// window is shown. The display sets it; ShowErrorMessage (services.h) uses it.
void SetMessageBoxParent(SDL_Window* window);

}  // namespace pokoran::platform
