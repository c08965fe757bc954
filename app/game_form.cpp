#include "app/game_form.h"

#include <stdexcept>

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

std::optional<std::string> GameForm::FormCreate(std::uint32_t seed) {
    const storage::CoinReadResult read = coins_.Read();
    StoredMachine stored;
    stored.Coins = read.Values.Coins;
    stored.Setting = read.Values.Setting;
    stored.Mode = read.Values.Mode;
    stored.StoredCheck = read.Values.StoredCheck;
    stored.CheckPassed = read.CheckPassed;
    pokoran::FormCreate(state_, seed, stored);
    if (read.Error != storage::CoinErrors::None) {
        return storage::CoinErrorMessage(read.Error);
    }
    return std::nullopt;
}

void GameForm::DXDraw1Initialize() {
    reelSurfaces_ = std::make_unique<screens::ReelSurfaces>(screens::MakeReelSurfaces());
}

void GameForm::DXDraw1RestoreSurface() {
    if (reelSurfaces_ && images_ != nullptr) {
        screens::PaintReelSurfaces(*reelSurfaces_, *images_);
    }
}

void GameForm::DXDraw1Finalize() {
    reelSurfaces_.reset();
    const int error = coins_.Write(state_.Coins, state_.Setting, state_.Mode);
    if (error != storage::CoinErrors::None) {
        throw CoinWriteError(storage::CoinErrorMessage(error));
    }
}

void GameForm::DXTimer1Timer() {
    if (!display_.CanDraw()) {
        return;
    }
    lastTick_ = pokoran::DXTimer1Timer(state_, sound_.Initialized());
    if (lastTick_.FillBackSurface) {
        display_.BackSurface().Fill(platform::Black);
    }
    if (lastTick_.DrawsFrame) {
        if (images_ != nullptr && reelSurfaces_) {
            screens::DrawFrame(
                {display_.BackSurface(), display_.Canvas(), *images_, *reelSurfaces_}, state_,
                lastTick_);
        }
        display_.Flip();
    }
    if (lastTick_.PlayedItem >= 0) {
        sound_.Play(lastTick_.PlayedItem);
    }
}

KeyEffects GameForm::FormKeyDown(std::uint16_t key, std::uint8_t shift, std::string* error) {
    const KeyEffects effects = pokoran::FormKeyDown(state_, key, shift);
    if (effects.FillBackSurface && display_.Initialized()) {
        display_.BackSurface().Fill(platform::Black);
    }
    if (effects.ToggleDisplayMode) {
        try {
            ToggleDisplayMode();
        } catch (const std::runtime_error& failure) {
            if (error != nullptr) {
                *error = failure.what();
            }
        }
    }
    return effects;
}

void GameForm::ToggleDisplayMode() {
    display_.Finalize();
    fullScreen_ = !fullScreen_;
    display_.Initialize(fullScreen_);
}

}  // namespace pokoran
