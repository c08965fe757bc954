#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/present_path.h"
#include "platform/surface.h"

namespace pokoran::platform {

// Puts the 320 x 240 picture on the window, scaled by the largest whole factor that fits
// and centred on black. Opened at each initialise of the display, closed at each finalise.
class Presenter {
  public:
    virtual ~Presenter() = default;
    // Readies the window for pictures; the reason when it cannot.
    virtual std::optional<std::string> Open() = 0;
    virtual void Close() = 0;
    virtual bool Opened() const = 0;
    // Takes a new picture without showing it yet (done before the flip's wait).
    virtual void Load(const Surface& picture) = 0;
    // Shows the picture last loaded; `whole` also repaints the black around it, as after the
    // window was uncovered or resized.
    virtual void Show(bool whole) = 0;
};

// The window flags each path needs at creation.
Uint32 WindowFlagsFor(PresentPath path);
std::unique_ptr<Presenter> MakePresenter(PresentPath path, SDL_Window* window);

}  // namespace pokoran::platform
