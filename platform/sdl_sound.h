#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/services.h"

namespace pokoran::platform {

// The sound service and wave list on SDL2_mixer. Opening the device happens here; when no
// device opens the service stays uninitialised, silently, and plays nothing.
class SdlSound final : public Sound {
  public:
    // `clips[k]` is the whole WAV file of wave-list item k; fewer clips than items is allowed
    // (the missing items play nothing), and so is a clip that fails to decode.
    explicit SdlSound(std::span<const std::span<const std::uint8_t>> clips);
    ~SdlSound() override;
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    bool Initialized() const override { return initialized_; }
    // Starts a copy of item `item` on a free mixer channel; when every channel is busy the
    // mixer gets more channels, so copies overlap without limit.
    void Play(int item) override;

    // Mixer channels allocated now (grows as plays overlap).
    int Channels() const;

  private:
    bool initialized_ = false;
    std::vector<Mix_Chunk*> chunks_;
};

}  // namespace pokoran::platform
