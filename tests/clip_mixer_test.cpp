// The mixer behind the desktop's sound: copies added at full level, sums held to the sample's
// range, voices freed at their clip's end and more of them when all are busy.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/clip_mixer.h"

namespace pokoran::platform {
namespace {

std::vector<std::int16_t> Mixed(ClipMixer& mixer, std::size_t samples) {
    std::vector<std::int16_t> out(samples, 99);  // whatever the device's buffer held
    mixer.Mix(out);
    return out;
}

TEST(ClipMixer, PlaysAClipAcrossBuffersThenSilenceAndFreesItsVoice) {
    ClipMixer mixer;
    const int clip = mixer.AddClip({1, -2, 3, -4, 5});
    EXPECT_EQ(Mixed(mixer, 3), (std::vector<std::int16_t>{0, 0, 0}));
    mixer.Play(clip);
    EXPECT_EQ(mixer.Playing(), 1);
    EXPECT_EQ(Mixed(mixer, 3), (std::vector<std::int16_t>{1, -2, 3}));
    EXPECT_EQ(Mixed(mixer, 3), (std::vector<std::int16_t>{-4, 5, 0}));
    EXPECT_EQ(mixer.Playing(), 0);
}

// Each voice is added in turn and held to the range at once, as SDL mixes stream after stream:
// a loud pair is clipped, and a third voice against it lands below the plain sum.
TEST(ClipMixer, OverlappingCopiesAddUpVoiceByVoiceEachSumHeldToTheRange) {
    ClipMixer mixer;
    const int loud = mixer.AddClip({30000, 30000, 30000});
    const int against = mixer.AddClip({-30000, -30000});
    mixer.Play(loud);
    EXPECT_EQ(Mixed(mixer, 1), (std::vector<std::int16_t>{30000}));
    // Two more copies start a sample behind the first.
    mixer.Play(loud);
    mixer.Play(against);
    EXPECT_EQ(Mixed(mixer, 2), (std::vector<std::int16_t>{32767 - 30000, 32767 - 30000}));
    EXPECT_EQ(Mixed(mixer, 2), (std::vector<std::int16_t>{30000, 0}));
    mixer.Play(against);
    mixer.Play(against);
    EXPECT_EQ(Mixed(mixer, 1), (std::vector<std::int16_t>{-32768}));
}

TEST(ClipMixer, CopiesBeyondTheVoicesGetMoreAndMissingOrEmptyClipsPlayNothing) {
    ClipMixer mixer(2);
    const int one = mixer.AddClip({1, 1});
    const int empty = mixer.AddClip({});
    for (const int nothing : {empty, -1, 2}) {
        mixer.Play(nothing);
    }
    EXPECT_EQ(mixer.Playing(), 0);
    for (int i = 0; i < 5; ++i) {
        mixer.Play(one);
    }
    EXPECT_EQ(mixer.Playing(), 5);
    EXPECT_EQ(mixer.Voices(), 8);
    EXPECT_EQ(Mixed(mixer, 3), (std::vector<std::int16_t>{5, 5, 0}));
    // Freed voices are used again before any more are made.
    for (int i = 0; i < 8; ++i) {
        mixer.Play(one);
    }
    EXPECT_EQ(mixer.Voices(), 8);
}

}  // namespace
}  // namespace pokoran::platform
