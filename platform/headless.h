#pragma once

#include <memory>
#include <vector>

#include "platform/services.h"

namespace pokoran::platform {

// A display that draws into memory: always drawable once initialised, flips counted. Used by
// tests and the lab tool, so they run the same drawing code as the window.
class HeadlessDisplay final : public Display {
  public:
    explicit HeadlessDisplay(std::unique_ptr<TextCanvas> canvas);

    void Initialize(bool fullScreen) override;
    void Finalize() override;
    bool Initialized() const override { return initialized_; }
    bool CanDraw() override;
    Surface& BackSurface() override { return back_; }
    TextCanvas& Canvas() override { return *canvas_; }
    void Flip() override;

    bool FullScreen() const { return fullScreen_; }
    int FlipCount() const { return flips_; }
    // The picture shown by the last flip.
    const Surface& Shown() const { return shown_; }
    // Makes the next CanDraw restore, as after a loss of video memory.
    void LoseSurfaces() { lost_ = true; }

  private:
    std::unique_ptr<TextCanvas> canvas_;
    Surface back_{ScreenWidth, ScreenHeight};
    Surface shown_{ScreenWidth, ScreenHeight};
    bool initialized_ = false;
    bool fullScreen_ = false;
    bool lost_ = false;
    int flips_ = 0;
};

// Sound that plays nothing but remembers what it was asked to play.
class HeadlessSound final : public Sound {
  public:
    explicit HeadlessSound(bool initialized) : initialized_(initialized) {}
    bool Initialized() const override { return initialized_; }
    void Play(int item) override { played_.push_back(item); }
    const std::vector<int>& Played() const { return played_; }

  private:
    bool initialized_;
    std::vector<int> played_;
};

}  // namespace pokoran::platform
