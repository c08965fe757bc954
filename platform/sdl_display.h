#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <span>

#include "platform/present_path.h"
#include "platform/sdl_flip_pacing.h"
#include "platform/sdl_presenters.h"
#include "platform/services.h"

namespace pokoran::platform {

// The display on an SDL window: the 320 x 240 back surface in memory, shown through the
// presentation path chosen at creation. Full screen is the desktop's own mode; window mode is
// a bordered window the player may resize and maximise. Either way the picture is scaled by the
// largest whole factor that fits, centred on black. The window itself lives as long as this
// object; initialise and finalise open and close the presenter, as a display device would be.
class SdlDisplay final : public Display {
  public:
    // Creates the main window, hidden, captioned "ポコラン". SDL video must be initialised.
    // Throws std::runtime_error when no window can be made.
    SdlDisplay(std::unique_ptr<TextCanvas> canvas, PresentPath path);
    // Releases everything without raising OnFinalize: the owner finalises first.
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    Surface& BackSurface() override { return back_; }
    TextCanvas& Canvas() override { return *canvas_; }
    // Shows the back surface at most 60 times a second, on a fixed grid (vsync too where the
    // renderer has it). An unchanged picture is not sent again; the flip still takes its time.
    void Flip() override;

    // Events the display must see: renderer resets mark the surfaces lost; a window exposed,
    // shown or resized gets the last picture again.
    void HandleEvent(const SDL_Event& event);
    // Whether ticks may run: the window has the input focus and is not minimised. Drivers
    // without a window system (dummy, offscreen) never report focus, so they count as active.
    bool Active() const;
    // Brings the shown window to the front, out of the task bar if minimised; false when there
    // is no window to show (no window system, or not shown yet).
    bool Raise();
    // The task bar's and window's icon: `picture` on a transparent square, each pixel with its
    // opacity (row by row, 255 opaque); ignored when the sizes differ.
    void SetIcon(const Surface& picture, std::span<const std::uint8_t> opacity);

    SDL_Window* Window() const { return window_; }
    bool FullScreen() const { return fullScreen_; }
    PresentPath Path() const { return path_; }

  protected:
    // Switches the window to the mode, shows it, opens the presenter. In window mode the
    // placement (place, size, maximised) saved when full screen was last entered is restored
    // once; the first time the window is centred, 320 x 240 times the largest whole factor
    // that fits half the screen's height. On failure the window stays shown (so Alt+F2 can
    // retry).
    void Open(bool fullScreen) override;
    void Close() override;
    bool Restore() override;

  private:
    struct Placement {
        int X = 0;
        int Y = 0;
        int Width = ScreenWidth;
        int Height = ScreenHeight;
        bool Maximised = false;
    };

    void ApplyWindowMode(bool fullScreen);
    // The window's first size: the picture's at the largest whole factor that fits half the
    // height of the screen the window is on (at least 1).
    SDL_Point OpeningWindowSize() const;

    std::unique_ptr<TextCanvas> canvas_;
    PresentPath path_;
    Surface back_{ScreenWidth, ScreenHeight};
    Surface presented_{ScreenWidth, ScreenHeight};  // what the presenter holds
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    FlipPacer pacer_;
    std::optional<Placement> savedPlacement_;
    // A place given back on leaving full screen, held for a moment: the window manager
    // decorates the window again only after SDL placed it, with no frame to allow for, so a
    // move that lands elsewhere in that moment is put right once the frame is known.
    struct PendingPlace {
        SDL_Point Place;
        Uint32 Until = 0;  // SDL_GetTicks()
    };
    std::optional<PendingPlace> pendingPlace_;
    bool windowShown_ = false;
    bool fullScreen_ = false;
    bool deviceLost_ = false;
    bool framePresented_ = false;
    bool noWindowSystem_ = false;
};

}  // namespace pokoran::platform
