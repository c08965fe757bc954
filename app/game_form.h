#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "machine/key_handler.h"
#include "machine/machine_state.h"
#include "platform/image_list.h"
#include "platform/services.h"
#include "screens/screens.h"
#include "storage/coin_file.h"

namespace pokoran {

// The main window's handlers over the one machine state, on whatever display and sound the
// host supplies: the SDL window, or memory for tests and the lab tool.
class GameForm {
  public:
    // `images` may be null for runs that never draw (the display then only counts ticks).
    GameForm(platform::Display& display, platform::Sound& sound, const platform::ImageList* images,
             storage::CoinStore& coins);

    // Creation: seeds, places the reels, reads and verifies the coin file. Returns the coin
    // file's error message, which the caller shows once creation has finished.
    std::optional<std::string> FormCreate(std::uint32_t seed);

    // One frame tick: nothing at all unless the display can draw.
    void DXTimer1Timer();

    // A key press. Alt+F2 runs the display-mode toggle here; errors it meets are returned
    // for a message box. Quit requests are reported in the effects.
    KeyEffects FormKeyDown(std::uint16_t key, std::uint8_t shift, std::string* error = nullptr);

    // Display-mode toggle: finalise (writing the coin file), switch, initialise again. A
    // failed write abandons the rest, leaving the display finalised.
    void ToggleDisplayMode();

    MachineState& State() { return state_; }
    const MachineState& State() const { return state_; }
    bool FullScreen() const { return fullScreen_; }
    // The last tick's report (for tools that trace or take screenshots).
    const TickReport& LastTick() const { return lastTick_; }
    bool ReelSurfacesExist() const { return reelSurfaces_ != nullptr; }

  private:
    void DXDraw1Initialize();
    void DXDraw1Finalize();
    void DXDraw1RestoreSurface();

    platform::Display& display_;
    platform::Sound& sound_;
    const platform::ImageList* images_;
    storage::CoinStore& coins_;
    MachineState state_;
    TickReport lastTick_;
    bool fullScreen_ = true;
    std::unique_ptr<screens::ReelSurfaces> reelSurfaces_;
};

// Thrown by the finalise handler when the coin file cannot be written.
class CoinWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace pokoran
