/*
 * Allocates both pictures only when there is a canvas, and copies back to shown on a flip only
 * while copying_ is set.
 */
#include "platform/headless.h"

namespace pokoran::platform {

HeadlessDisplay::HeadlessDisplay(std::unique_ptr<TextCanvas> canvas) : canvas_(std::move(canvas)) {
    if (canvas_) {
        back_ = Surface(ScreenWidth, ScreenHeight);
        shown_ = Surface(ScreenWidth, ScreenHeight);
    }
}

void HeadlessDisplay::Flip() {
    if (canvas_ && copying_) {
        shown_ = back_;
    }
    ++flips_;
}

}  // namespace pokoran::platform
