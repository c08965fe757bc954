#pragma once

#include "platform/services.h"
#include "web/browser_imports.h"

namespace pokoran::web {

// The page's Web Audio: the eleven clips decoded from the same WAV bytes as the desktop's.
// Sound the browser holds back until the first key or touch, or a muted page, counts as
// initialised all the same: the game cannot tell a silent speaker from a quiet one.
class BrowserSound final : public platform::Sound {
  public:
    void Open() override {
        if (!tried_) {
            tried_ = true;
            initialized_ = PokoranSoundOpen() != 0;
        }
    }
    bool Initialized() const override { return initialized_; }
    void Play(int item) override { PokoranSoundPlay(item); }

  private:
    bool tried_ = false;
    bool initialized_ = false;
};

}  // namespace pokoran::web
