#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/services.h"

struct Mix_Chunk;

namespace pokoran::platform {

struct MixerLibrary;

// The sound service and wave list on SDL2_mixer. The device is opened by Open(), not by the
// constructor, so the game can show its first frame before paying for the mixer's libraries
// and the sound server; when no device opens the service stays uninitialised, silently, and
// plays nothing.
class SdlSound final : public Sound {
  public:
    // The clips' own rate and channels: the mixer loads them without resampling, and any
    // conversion the device needs happens as it plays.
    static constexpr int OutputRate = 22050;
    static constexpr int OutputChannels = 1;
    // About 35 ms: on a saturated CPU a quarter of the dropouts of half this, while a key's clip
    // still starts about three frames after the key (docs/measurements.md#sound).
    static constexpr int DefaultBufferFrames = 768;

    // `clips[k]` is the whole WAV file of wave-list item k; fewer clips than items is allowed
    // (the missing items play nothing), and so is a clip that fails to decode. The bytes must
    // outlive the service: they are read when it opens.
    // `bufferFrames` is the device buffer in frames of the output rate (tools measuring it try
    // others).
    explicit SdlSound(std::span<const std::span<const std::uint8_t>> clips,
                      int bufferFrames = DefaultBufferFrames);
    ~SdlSound() override;
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    // Loads the mixer, opens the device and decodes the clips; only the first call does.
    void Open() override;
    bool Initialized() const override { return initialized_; }
    // Starts a copy of item `item` on a free mixer channel; when every channel is busy the
    // mixer gets more channels, so copies overlap without limit.
    void Play(int item) override;

    // Mixer channels allocated now (grows as plays overlap), and how many are playing.
    int Channels() const;
    int Playing() const;

  private:
    std::vector<std::span<const std::uint8_t>> clips_;
    int bufferFrames_;
    const MixerLibrary* mixer_ = nullptr;
    bool opened_ = false;
    bool initialized_ = false;
    std::vector<Mix_Chunk*> chunks_;
};

}  // namespace pokoran::platform
