#include "machine/key_handler.h"

#include "machine/coin_arithmetic.h"
#include "machine/game_sequence.h"
#include "machine/menu.h"

namespace pokoran {

namespace {

void HandleMenuKey(MachineState& state, std::uint16_t& key) {
    if (key == Keys::Up) {
        state.MenuCursor -= 1;
        state.SoundCue = SoundCues::Menu;
        if (state.MenuCursor < 0) {
            state.MenuCursor = MenuRows - 1;
        }
    }
    if (key == Keys::Down) {
        state.MenuCursor += 1;
        state.SoundCue = SoundCues::Menu;
        if (state.MenuCursor > MenuRows - 1) {
            state.MenuCursor = 0;
        }
    }
    if (key == Keys::Space) {
        // Consumed first, so a row that opens the password screen or returns to play does
        // not act again on the same press.
        key = 0;
        state.SoundCue = SoundCues::Menu;
        if (CarryOutMenuRow(state)) {
            key = Keys::Escape;
        }
    }
}

}  // namespace

KeyEffects FormKeyDown(MachineState& state, std::uint16_t& key, std::uint8_t shift) {
    KeyEffects effects;
    if (state.GameState == GameStates::Menu) {
        HandleMenuKey(state, key);
    }
    if (state.GameState == GameStates::Password && key == Keys::Space) {
        state.GameState = GameStates::Menu;
        state.SoundCue = SoundCues::Menu;
        key = 0;
    }
    if (state.GameState == GameStates::Play) {
        effects.FillBackSurface = true;
        if (key == Keys::F1 && state.SpinPhase == SpinPhases::BetweenGames) {
            state.GameState = GameStates::Menu;
            state.SoundCue = SoundCues::Menu;
        }
        if (key == Keys::Enter && state.SpinPhase == SpinPhases::BetweenGames) {
            StartOrRebet(state);
        }
        if (key == Keys::Space && state.SpinPhase == SpinPhases::BetweenGames) {
            BetOneCoin(state);
        }
    }
    const std::uint8_t ctrlShift = ShiftKeys::Ctrl | ShiftKeys::Shift;
    if ((shift & ctrlShift) == ctrlShift && key == Keys::Right) {
        state.ShowDebug = !state.ShowDebug;
    }
    if (key == Keys::Escape) {
        state.Coins = ScaleCoinsRoundHalfEven(state.Coins, 9, 10);
        effects.Quit = true;
        key = 0;
    }
    if ((shift & ShiftKeys::Alt) != 0 && key == Keys::F2) {
        effects.ToggleDisplayMode = true;
        key = 0;
    }
    return effects;
}

}  // namespace pokoran
