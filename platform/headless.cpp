#include "platform/headless.h"

namespace pokoran::platform {

HeadlessDisplay::HeadlessDisplay(std::unique_ptr<TextCanvas> canvas) : canvas_(std::move(canvas)) {}

void HeadlessDisplay::Initialize(bool fullScreen) {
    Finalize();
    fullScreen_ = fullScreen;
    back_.Fill(Black);
    initialized_ = true;
    if (OnInitialize) {
        OnInitialize();
    }
    if (OnRestoreSurface) {
        OnRestoreSurface();
    }
}

void HeadlessDisplay::Finalize() {
    if (!initialized_) {
        return;
    }
    initialized_ = false;
    if (OnFinalize) {
        OnFinalize();
    }
}

bool HeadlessDisplay::CanDraw() {
    if (!initialized_) {
        return false;
    }
    if (lost_) {
        lost_ = false;
        back_.Fill(Black);
        if (OnRestoreSurface) {
            OnRestoreSurface();
        }
    }
    return true;
}

void HeadlessDisplay::Flip() {
    shown_ = back_;
    ++flips_;
}

}  // namespace pokoran::platform
