#pragma once

#include <SDL.h>

#include <memory>
#include <optional>

#include "platform/sdl_flip_pacing.h"
#include "platform/services.h"

namespace pokoran::platform {

// The display on an SDL window: the 320 x 240 back surface in memory, shown through a
// streaming texture. Full screen is the desktop's own mode with the picture scaled by the
// largest whole factor that fits, centred on black; window mode is a fixed 320 x 240 client
// area. The window itself lives as long as this object; initialise and finalise create and
// release the renderer, as a display device would be.
class SdlDisplay final : public Display {
  public:
    // Creates the main window, hidden, captioned "ポコラン". SDL video must be initialised.
    // Throws std::runtime_error when no window can be made.
    explicit SdlDisplay(std::unique_ptr<TextCanvas> canvas);
    // Releases everything without raising OnFinalize: the owner finalises first.
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Switches the window to the mode, shows it, creates the renderer. In window mode the
    // placement saved when full screen was last entered is restored once; the first time the
    // window is centred. On failure the window stays shown (so Alt+F2 can retry) and the
    // display uninitialised.
    void Initialize(bool fullScreen) override;
    void Finalize() override;
    bool Initialized() const override { return initialized_; }
    bool CanDraw() override;
    Surface& BackSurface() override { return back_; }
    TextCanvas& Canvas() override { return *canvas_; }
    // Uploads the back surface and presents it, at most 60 times a second (vsync requested too).
    // An unchanged picture is not uploaded or presented again; the flip still takes its time.
    void Flip() override;

    // Events the display must see: renderer resets mark the surfaces lost; a window exposed,
    // shown or resized gets the last picture again.
    void HandleEvent(const SDL_Event& event);
    // Whether ticks may run: the window has the input focus and is not minimised. Drivers
    // without a window system (dummy, offscreen) never report focus, so they count as active.
    bool Active() const;

    SDL_Window* Window() const { return window_; }
    bool FullScreen() const { return fullScreen_; }

  private:
    struct Placement {
        int X = 0;
        int Y = 0;
    };

    void ApplyWindowMode(bool fullScreen);
    // Creates renderer and texture; on failure releases both and returns the reason.
    std::optional<std::string> CreateRenderer();
    void DestroyRenderer();
    void Present();

    std::unique_ptr<TextCanvas> canvas_;
    Surface back_{ScreenWidth, ScreenHeight};
    Surface presented_{ScreenWidth, ScreenHeight};  // what the texture holds
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    FlipPacer pacer_;
    std::optional<Placement> savedPlacement_;
    bool windowShown_ = false;
    bool fullScreen_ = false;
    bool initialized_ = false;
    bool lost_ = false;
    bool deviceLost_ = false;
    bool framePresented_ = false;
    bool noWindowSystem_ = false;
};

}  // namespace pokoran::platform
