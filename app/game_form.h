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
#include "storage/coin_store.h"

namespace pokoran {

// A coin file that could not be read or written: the box's Japanese text and the English
// line naming the file, its directory and the system's reason.
class CoinFileError : public platform::PlayerError {
  public:
    CoinFileError(const storage::CoinStore& store, bool writing, const storage::CoinError& error);
    const storage::CoinError& Error() const { return error_; }

  private:
    storage::CoinError error_;
};

// The main window's handlers over the one machine state, on whatever display and sound the
// host supplies: the SDL window, or memory for tests and the lab tool.
class GameForm {
  public:
    // `images` may be null for runs that never draw (the display then only counts ticks).
    GameForm(platform::Display& display, platform::Sound& sound, const platform::ImageList* images,
             storage::CoinStore& coins);

    // Creation: seeds, places the reels, reads and verifies the coin file. Returns the coin
    // file's error, which the caller shows once creation has finished.
    std::optional<CoinFileError> FormCreate(std::uint32_t seed);

    // One frame tick: nothing at all unless the display can draw.
    void DXTimer1Timer();

    // A key press. Alt+F2 runs the display-mode toggle here, whose errors pass to the caller
    // (the event boundary). Quit requests are reported in the effects.
    KeyEffects FormKeyDown(std::uint16_t key, std::uint8_t shift);
    // The same for a host that takes errors as values: the toggle's error lands in `error`.
    KeyEffects FormKeyDown(std::uint16_t key, std::uint8_t shift,
                           std::optional<CoinFileError>& error);

    // Finalises the display and, when it was initialised, then writes the coin file. Throws
    // CoinFileError when the write fails; the display is finalised all the same.
    void FinalizeDisplay();
    // The same, returning the write's error.
    std::optional<CoinFileError> FinalizeDisplayReporting();

    // Display-mode toggle: finalise (writing the coin file), switch, initialise again. A
    // failed write throws before the switch, leaving the display finalised.
    void ToggleDisplayMode();
    // The same, returning the write's error (the switch then not made).
    std::optional<CoinFileError> ToggleDisplayModeReporting();

    // The display has been initialised since the coin file was last written, so finalising
    // it owes a write (also to a program ended by the window system behind its back).
    bool CoinsOwed() const { return coinsOwed_; }
    // The last write failed and none has succeeded since: the run's coins are not on disk.
    bool CoinsUnsaved() const { return coinsUnsaved_; }

    MachineState& State() { return state_; }
    const MachineState& State() const { return state_; }
    bool FullScreen() const { return fullScreen_; }
    // The last tick's report (for tools that trace or take screenshots).
    const TickReport& LastTick() const { return lastTick_; }
    bool ReelSurfacesExist() const { return reelSurfaces_ != nullptr; }
    // Whether frame ticks draw their pictures; off, the state runs on alone (a viewer's seek).
    void SetDrawing(bool drawing) { drawing_ = drawing; }

  private:
    void DXDraw1Initialize();
    void DXDraw1Finalize();
    void DXDraw1RestoreSurface();
    // Writes Coins, Setting and Mode; returns the error on failure.
    std::optional<CoinFileError> WriteCoinFile();

    platform::Display& display_;
    platform::Sound& sound_;
    const platform::ImageList* images_;
    storage::CoinStore& coins_;
    MachineState state_;
    TickReport lastTick_;
    bool fullScreen_ = true;
    bool coinsOwed_ = false;
    bool coinsUnsaved_ = false;
    bool drawing_ = true;
    std::unique_ptr<screens::ReelSurfaces> reelSurfaces_;
};

}  // namespace pokoran
