#include "app/game_form.h"

#include "machine/reels.h"
#include "machine/start_up.h"
#include "machine/tick.h"

namespace pokoran {

GameForm::GameForm(platform::Display& display, platform::Sound& sound,
                   const platform::ImageList* images, storage::CoinStore& coins)
    : display_(display), sound_(sound), images_(images), coins_(coins) {
    display_.OnInitialize = [this] { DXDraw1Initialize(); };
    display_.OnRestoreSurface = [this] { DXDraw1RestoreSurface(); };
    display_.OnFinalize = [this] { DXDraw1Finalize(); };
}

CoinFileError::CoinFileError(const storage::CoinStore& store, bool writing,
                             const storage::CoinError& error)
    : platform::PlayerError(storage::CoinErrorText(error), store.ErrorLine(writing, error)),
      error_(error) {}

std::optional<CoinFileError> GameForm::FormCreate(std::uint32_t seed) {
    const storage::CoinReadResult read = coins_.Read();
    pokoran::FormCreate(state_, seed, read.Machine);
    if (read.Error) {
        return CoinFileError(coins_, false, read.Error);
    }
    return std::nullopt;
}

void GameForm::DXDraw1Initialize() {
    reelSurfaces_ = std::make_unique<screens::ReelSurfaces>(screens::MakeReelSurfaces());
    coinsOwed_ = true;
}

void GameForm::DXDraw1RestoreSurface() {
    if (reelSurfaces_ && images_ != nullptr) {
        screens::PaintReelSurfaces(*reelSurfaces_, *images_);
    }
}

void GameForm::DXDraw1Finalize() {
    reelSurfaces_.reset();
}

void GameForm::FinalizeDisplay() {
    if (std::optional<CoinFileError> error = FinalizeDisplayReporting()) {
        throw *error;
    }
}

std::optional<CoinFileError> GameForm::FinalizeDisplayReporting() {
    if (!display_.Initialized()) {
        return std::nullopt;
    }
    display_.Finalize();
    return WriteCoinFile();
}

std::optional<CoinFileError> GameForm::WriteCoinFile() {
    coinsOwed_ = false;
    const storage::CoinError error = coins_.Write(state_.Coins, state_.Setting, state_.Mode);
    coinsUnsaved_ = static_cast<bool>(error);
    if (error) {
        return CoinFileError(coins_, true, error);
    }
    return std::nullopt;
}

void GameForm::DXTimer1Timer() {
    if (!display_.CanDraw()) {
        return;
    }
    lastTick_ = pokoran::DXTimer1Timer(state_);
    if (lastTick_.FillBackSurface && drawing_) {
        display_.BackSurface().Fill(platform::Black);
    }
    if (lastTick_.DrawsFrame) {
        if (drawing_ && images_ != nullptr && reelSurfaces_) {
            screens::DrawFrame(
                {display_.BackSurface(), display_.Canvas(), *images_, *reelSurfaces_}, state_,
                lastTick_);
        }
        display_.Flip();
    }
    // The sound device opens once the first frame is up or when a clip is first due, so that
    // opening it never holds up the first picture.
    if (lastTick_.DrawsFrame || lastTick_.CueDue) {
        sound_.Open();
    }
    PlaySoundCue(state_, lastTick_, sound_.Initialized());
    if (lastTick_.PlayedItem >= 0) {
        sound_.Play(lastTick_.PlayedItem);
    }
}

KeyEffects GameForm::FormKeyDown(std::uint16_t key, std::uint8_t shift) {
    std::optional<CoinFileError> error;
    const KeyEffects effects = FormKeyDown(key, shift, error);
    if (error) {
        throw *error;
    }
    return effects;
}

KeyEffects GameForm::FormKeyDown(std::uint16_t key, std::uint8_t shift,
                                 std::optional<CoinFileError>& error) {
    const KeyEffects effects = pokoran::FormKeyDown(state_, key, shift);
    if (effects.FillBackSurface && drawing_ && display_.Initialized()) {
        display_.BackSurface().Fill(platform::Black);
    }
    if (effects.ToggleDisplayMode) {
        error = ToggleDisplayModeReporting();
    }
    return effects;
}

void GameForm::ToggleDisplayMode() {
    if (std::optional<CoinFileError> error = ToggleDisplayModeReporting()) {
        throw *error;
    }
}

std::optional<CoinFileError> GameForm::ToggleDisplayModeReporting() {
    if (std::optional<CoinFileError> error = FinalizeDisplayReporting()) {
        return error;
    }
    fullScreen_ = !fullScreen_;
    display_.Initialize(fullScreen_);
    return std::nullopt;
}

}  // namespace pokoran
