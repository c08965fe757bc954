#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/clip_mixer.h"
#include "platform/services.h"

namespace pokoran::platform {

// The sound service and wave list on SDL's own audio device, the clips mixed by ClipMixer. The
// device is opened by Open(), not by the constructor, so the game can show its first frame
// before paying for the sound server; when no device opens the service stays uninitialised,
// silently, and plays nothing.
class SdlSound final : public Sound {
  public:
    // The clips' own rate and channels: they are decoded without resampling, and any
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

    // Opens the device and decodes the clips; only the first call does.
    void Open() override;
    bool Initialized() const override { return initialized_; }
    // Starts a copy of item `item` on a free voice of the mixer; when every voice is busy the
    // mixer gets more, so copies overlap without limit.
    void Play(int item) override;

    // Voices of the mixer now (grows as plays overlap), and how many are playing.
    int Channels() const;
    int Playing() const;

  private:
    // The device's callback: the next `bytes` of the stream, from the mixer.
    static void Fill(void* self, std::uint8_t* stream, int bytes);

    std::vector<std::span<const std::uint8_t>> clips_;
    int bufferFrames_;
    bool opened_ = false;
    bool initialized_ = false;
    std::uint32_t device_ = 0;  // SDL's audio device id; 0 for none
    ClipMixer mixer_;
};

}  // namespace pokoran::platform
