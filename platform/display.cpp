/*
 * Keeps the order of a display's life: open, blank, notify, and undo it in reverse. Initialize
 * closes an earlier display first, and CanDraw repairs lost surfaces before a frame is drawn.
 */
#include "platform/services.h"

namespace pokoran::platform {

void Display::Initialize(bool fullScreen) {
    Finalize();
    Open(fullScreen);
    BackSurface().Fill(Black);
    lost_ = false;
    initialized_ = true;
    if (OnInitialize) {
        OnInitialize();
    }
    if (OnRestoreSurface) {
        OnRestoreSurface();
    }
}

void Display::Finalize() {
    if (!initialized_) {
        return;
    }
    // Cleared before the handler runs, so a Finalize called from inside it returns at once.
    initialized_ = false;
    // The handler releases what it made on this display before the device goes.
    try {
        if (OnFinalize) {
            OnFinalize();
        }
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

bool Display::CanDraw() {
    if (!initialized_) {
        return false;
    }
    if (lost_) {
        if (!Restore()) {
            return false;
        }
        // Reached only after Restore succeeds; until then the flag stays set and each CanDraw
        // tries again.
        lost_ = false;
        BackSurface().Fill(Black);
        if (OnRestoreSurface) {
            OnRestoreSurface();
        }
    }
    return true;
}

}  // namespace pokoran::platform
