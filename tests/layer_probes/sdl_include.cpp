// Built only by the layer tests, as part of a library that must not see SDL: compiling this
// has to fail at the include.
#include <SDL.h>

int LayerProbe() {
    return SDL_INIT_VIDEO;
}
