#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/surface.h"

namespace pokoran::platform {

inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 240;

// Text drawn on the back surface in the game's Japanese proportional Gothic face. Settings
// persist between frames, as a canvas that is never reset.
class TextCanvas {
  public:
    virtual ~TextCanvas() = default;
    // Font size in points at 96 dpi (18, 14, 13, 12, 10 give cells 24, 19, 17, 16, 13 high).
    virtual void SetFontSize(int points) = 0;
    virtual void SetFontColour(Colour colour) = 0;
    // Clear: glyphs only. Solid: the text cell is filled with `colour` first.
    virtual void SetBrushClear() = 0;
    virtual void SetBrushSolid(Colour colour) = 0;
    // Width in pixels of UTF-8 `text` in the current font.
    virtual int TextWidth(std::string_view text) = 0;
    // Draws UTF-8 `text` with the top left of its cell at (x, y), without anti-aliasing.
    virtual void TextOut(Surface& target, int x, int y, std::string_view text) = 0;
};

// The display: a 320 x 240 back surface, shown full screen or in a window. The handler
// sequence of initialise, restore and finalise is written here once; a display supplies how
// its device is opened, closed and restored.
class Display {
  public:
    virtual ~Display() = default;
    // Handlers set once by the owner. OnInitialize and then OnRestoreSurface follow each
    // successful initialise; OnRestoreSurface also follows every restore of lost surfaces;
    // OnFinalize runs at each finalise of an initialised display.
    std::function<void()> OnInitialize;
    std::function<void()> OnRestoreSurface;
    std::function<void()> OnFinalize;

    // Initialises in full-screen or window mode; finalises first when already initialised.
    // Raises OnInitialize then OnRestoreSurface and leaves the back surface black. Throws
    // std::runtime_error (text for the message box) and stays uninitialised on failure.
    void Initialize(bool fullScreen);
    // Raises OnFinalize when initialised; a no-op otherwise. Exceptions from OnFinalize pass
    // through after the display has been taken down.
    void Finalize();
    bool Initialized() const { return initialized_; }
    // True when initialised and its surfaces are usable; restores lost surfaces first (then
    // the back surface is black and OnRestoreSurface has run).
    bool CanDraw();
    virtual Surface& BackSurface() = 0;
    virtual TextCanvas& Canvas() = 0;
    // Shows the back surface; paced to the display's refresh (at most 60 per second).
    virtual void Flip() = 0;

  protected:
    // Makes the next CanDraw restore the surfaces.
    void MarkSurfacesLost() { lost_ = true; }
    // Takes the device in the mode, or throws std::runtime_error.
    virtual void Open(bool fullScreen) = 0;
    // Releases the device; after OnFinalize, even when it throws.
    virtual void Close() = 0;
    // Gets lost surfaces back; false to try again at a later CanDraw.
    virtual bool Restore() { return true; }

  private:
    bool initialized_ = false;
    bool lost_ = false;
};

// Clips started by item number; copies may overlap without limit.
class Sound {
  public:
    virtual ~Sound() = default;
    // Opens the device if the service has not tried yet; later calls do nothing.
    virtual void Open() = 0;
    // False when no sound device could be opened; nothing is ever played then.
    virtual bool Initialized() const = 0;
    // Starts wave-list item `item` from its start without waiting.
    virtual void Play(int item) = 0;
};

// An error meant for the player: what() is the box's Japanese text, Detail() one English line
// naming the file or device, the directory and the system's reason.
class PlayerError : public std::runtime_error {
  public:
    PlayerError(const std::string& text, std::string detail)
        : std::runtime_error(text), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

  private:
    std::string detail_;
};

// The box's rule for error texts: a full stop follows unless the text ends in a character that
// sorts before it, as ")" does.
inline std::string WithFullStop(std::string text) {
    if (text.empty() || static_cast<unsigned char>(text.back()) >= '.') {
        text += '.';
    }
    return text;
}

}  // namespace pokoran::platform
