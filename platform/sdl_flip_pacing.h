#pragma once

#include <algorithm>
#include <chrono>

namespace pokoran::platform {

// Keeps flips to at most 60 per second whatever the renderer does: every speed of the game is
// counted in ticks, and a renderer may ignore vsync (Xvfb, the dummy driver, some compositors)
// or run a 144 Hz display. Where vsync does pace presents at 60 Hz or slower, this never adds
// a wait that would miss a vertical blank.
class FlipPacer {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration Period = std::chrono::nanoseconds(16'666'667);
    // How early a flip may start relative to the previous one shown, when a blocking present
    // has pushed it off the 60 Hz grid. Half a period keeps a 59.94 Hz display on every blank.
    static constexpr Clock::duration Slack = Period / 2;

    // The earliest time the next flip may start; the caller sleeps until then.
    Clock::time_point NextFlip() const { return next_; }

    // Records that a flip's present returned at `shown`.
    void Flipped(Clock::time_point shown) {
        if (!started_ || shown - next_ > Period) {
            // The first flip, or after a pause (focus lost, a message box): a fresh grid.
            next_ = shown + Period;
            started_ = true;
            return;
        }
        next_ = std::max(next_ + Period, shown + Period - Slack);
    }

    // Forgets the grid, as after the display is initialised again.
    void Reset() { started_ = false; }

  private:
    Clock::time_point next_{};
    bool started_ = false;
};

}  // namespace pokoran::platform
