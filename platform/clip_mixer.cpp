/*
 * Mixes overlapping clips into one stream of 16-bit samples. AddClip stores the samples, Play
 * points a free voice at a clip by number, and Mix advances each busy voice until its clip runs
 * out. A voice holds only an index and a position, so the clip list may grow while voices play.
 */
#include "platform/clip_mixer.h"

#include <algorithm>
#include <limits>

namespace pokoran::platform {

ClipMixer::ClipMixer(int firstVoices)
    : voices_(static_cast<std::size_t>(std::max(firstVoices, 1))) {}

int ClipMixer::AddClip(std::vector<std::int16_t> samples) {
    clips_.push_back(std::move(samples));
    return static_cast<int>(clips_.size()) - 1;
}

void ClipMixer::Play(int clip) {
    if (clip < 0 || clip >= Clips() || clips_[clip].empty()) {
        return;
    }
    auto voice = std::find_if(voices_.begin(), voices_.end(),
                              [](const Voice& each) { return each.Clip < 0; });
    if (voice == voices_.end()) {
        const std::size_t busy = voices_.size();
        voices_.resize(busy * 2);
        // The resize invalidates the iterator, so it is rebuilt from the old size: with 8 voices
        // busy there are now 16, and index 8 is the first new one.
        voice = voices_.begin() + static_cast<std::ptrdiff_t>(busy);
    }
    *voice = {clip, 0};
}

void ClipMixer::Mix(std::span<std::int16_t> out) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    for (Voice& voice : voices_) {
        if (voice.Clip < 0) {
            continue;
        }
        const std::vector<std::int16_t>& clip = clips_[voice.Clip];
        const std::size_t count = std::min(out.size(), clip.size() - voice.At);
        for (std::size_t i = 0; i < count; ++i) {
            const int sum = out[i] + clip[voice.At + i];
            // Held to range after each voice, so voice order matters: 30000 + 10000 becomes 32767,
            // and adding -10000 then gives 22767, not 30000.
            out[i] = static_cast<std::int16_t>(
                std::clamp<int>(sum, std::numeric_limits<std::int16_t>::min(),
                                std::numeric_limits<std::int16_t>::max()));
        }
        voice.At += count;
        if (voice.At == clip.size()) {
            voice = {};
        }
    }
}

int ClipMixer::Playing() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(),
                                          [](const Voice& voice) { return voice.Clip >= 0; }));
}

}  // namespace pokoran::platform
