#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/services.h"

namespace pokoran::platform {

// A display that draws into memory: always drawable once initialised, flips counted. Used by
// tests and the lab tool, so they run the same drawing code as the window. Without a canvas
// it keeps no pictures at all (an empty back surface, flips only counted): a run that looks
// at no frame pays nothing for them.
class HeadlessDisplay final : public Display {
  public:
    explicit HeadlessDisplay(std::unique_ptr<TextCanvas> canvas);

    Surface& BackSurface() override { return back_; }
    TextCanvas& Canvas() override { return *canvas_; }
    void Flip() override;

    bool FullScreen() const { return fullScreen_; }
    int FlipCount() const { return flips_; }
    // The picture shown by the last flip.
    const Surface& Shown() const { return shown_; }
    // Makes the next CanDraw restore, as after a loss of video memory.
    void LoseSurfaces() { MarkSurfacesLost(); }

  protected:
    void Open(bool fullScreen) override { fullScreen_ = fullScreen; }
    void Close() override {}

  private:
    std::unique_ptr<TextCanvas> canvas_;
    Surface back_;
    Surface shown_;
    bool fullScreen_ = false;
    int flips_ = 0;
};

// Sound that plays nothing but counts what it was asked to play, and lists it when asked to
// `remember` (tests; a long replay would keep a clip a game). Like the device, it is
// initialised from its first Open(), and only when it `hasDevice`.
class HeadlessSound final : public Sound {
  public:
    explicit HeadlessSound(bool hasDevice, bool remember = true)
        : hasDevice_(hasDevice), remember_(remember) {}
    void Open() override { opened_ = true; }
    bool Initialized() const override { return opened_ && hasDevice_; }
    void Play(int item) override {
        ++playCount_;
        if (remember_) {
            played_.push_back(item);
        }
    }
    const std::vector<int>& Played() const { return played_; }
    std::int64_t PlayCount() const { return playCount_; }
    bool Opened() const { return opened_; }

  private:
    bool hasDevice_;
    bool remember_;
    bool opened_ = false;
    std::int64_t playCount_ = 0;
    std::vector<int> played_;
};

}  // namespace pokoran::platform
