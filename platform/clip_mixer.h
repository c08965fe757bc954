#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pokoran::platform {

// Clips of signed 16-bit samples, mixed as they play: each playing copy is added in at full
// level, voice by voice, and every sum is held to the sample's range, as SDL mixes a stream at
// its full volume. Not thread-safe: the sound device's lock guards it.
class ClipMixer {
  public:
    explicit ClipMixer(int firstVoices = 8);

    // Adds the next clip (an empty one plays nothing); returns its number.
    int AddClip(std::vector<std::int16_t> samples);
    int Clips() const { return static_cast<int>(clips_.size()); }

    // Starts a copy of clip `clip` on the first free voice; when every voice is busy there are
    // twice as many, so copies overlap without limit. A clip that is not there plays nothing.
    void Play(int clip);

    // Writes the next samples: silence, and every playing voice added in from where it is,
    // which then moves on; a voice whose clip ends is free again.
    void Mix(std::span<std::int16_t> out);

    // Voices there are now (grows as plays overlap), and how many are playing.
    int Voices() const { return static_cast<int>(voices_.size()); }
    int Playing() const;

  private:
    struct Voice {
        int Clip = -1;  // -1: free
        std::size_t At = 0;
    };

    std::vector<std::vector<std::int16_t>> clips_;
    std::vector<Voice> voices_;
};

}  // namespace pokoran::platform
