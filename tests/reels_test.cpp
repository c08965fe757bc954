/*
 * Steps the reel motion on machine states built by hand, with no game around it. The landing tests
 * put one reel a chosen distance before its target, step it until it rests, and compare ticks and
 * overshoots over whole ranges of starts. The others follow the reels as they speed up in turn,
 * and the sound cue a landing leaves. Offsets fall as a reel turns and wrap round a 280-pixel
 * loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/reels.h"

namespace pokoran {
namespace {

struct Landing {
    int ticks = 0;   // motion steps from the stop order to rest, the landing one included
    int passes = 0;  // times it jumped over the target
    bool firstArrival = false;  // landed during its first stay in the braking zone
};

// Gives reel `reel` its stop order `distance` pixels before `target` at `speed` and runs the
// motion step until it rests.
Landing StopFrom(int reel, int speed, int stopIndex, int distance) {
    MachineState state;
    TReel& r = state.Reels[reel];
    r.StopIndex = stopIndex;
    r.StopOffset = RestOffset(stopIndex);
    // The start lies above the target and wraps at the top of the loop: target 270 with distance
    // 60 gives (270 - 30 + 60) % 280 + 30 = 50.
    r.Offset = (r.StopOffset - ReelLowestOffset + distance) % ReelLoopHeight + ReelLowestOffset;
    r.Speed = speed;
    r.State = ReelStates::Stopping;
    Landing landing;
    bool leftZone = false;
    bool wasInZone = false;
    while (r.State != ReelStates::Stopped) {
        // The zone does not wrap: for a target at 270 it ends with the loop at 309, and offsets 30
        // to 49 are outside it.
        const bool inZone = r.Offset >= r.StopOffset && r.Offset < r.StopOffset + 60;
        if (wasInZone && !inZone)
            leftZone = true;
        wasInZone = inZone;
        const int distanceBefore = (r.Offset - r.StopOffset + ReelLoopHeight) % ReelLoopHeight;
        MoveReels(state);
        ++landing.ticks;
        // The distance is from before the step, so a greater speed without a landing means a jump
        // over the target, as with 5 pixels left at speed 11. A step that begins on the target is
        // no pass.
        if (r.State != ReelStates::Stopped && r.Speed > distanceBefore && distanceBefore > 0) {
            ++landing.passes;
        }
        // ADD_FAILURE does not leave the function, so the break is what ends the loop.
        if (landing.ticks > 1000) {
            ADD_FAILURE() << "reel " << reel << " never landed";
            break;
        }
        EXPECT_GE(r.Offset, 30);
        EXPECT_LT(r.Offset, 310);
    }
    EXPECT_EQ(r.Offset, r.StopOffset);
    EXPECT_EQ(r.Speed, 0);
    EXPECT_EQ(static_cast<int>(state.SoundCue), reel + 8);
    landing.firstArrival = !leftZone;
    return landing;
}

TEST(ReelMotion, LandingFiguresForEveryTargetAndDistance) {
    struct Row {
        int reel, speed, longest, mostPasses;
    };
    // At speed 1 no target can be jumped: the farthest start needs 279 one-pixel steps and the
    // landing tick, 280 in all.
    const Row rows[] = {{1, 11, 199, 2}, {2, 12, 200, 2}, {3, 13, 216, 2}, {3, 1, 280, 0}};
    for (const Row& row : rows) {
        int longest = 0, shortest = 1000, mostPasses = 0;
        for (int stopIndex = 1; stopIndex <= 7; ++stopIndex) {
            for (int distance = 0; distance < ReelLoopHeight; ++distance) {
                const Landing landing = StopFrom(row.reel, row.speed, stopIndex, distance);
                longest = std::max(longest, landing.ticks);
                shortest = std::min(shortest, landing.ticks);
                mostPasses = std::max(mostPasses, landing.passes);
            }
        }
        EXPECT_EQ(shortest, 1) << "speed " << row.speed;
        EXPECT_EQ(longest, row.longest) << "speed " << row.speed;
        EXPECT_EQ(mostPasses, row.mostPasses) << "speed " << row.speed;
    }
}

TEST(ReelMotion, ReelTwoLandsSoonerAfterANudge) {
    // From a rest position reel 2 covers 78 + 12k pixels before its order: its distance is
    // 2 more than a multiple of 4, and 3 more after a one-pixel nudge.
    for (const auto& [residue, firstArrivals, median] :
         {std::tuple{2, 54, 106}, std::tuple{3, 127, 79}}) {
        std::vector<int> ticks;
        int first = 0;
        for (int stopIndex = 1; stopIndex <= 7; ++stopIndex) {
            // Steps of 12 and the loop of 280 are multiples of 4, so the residue lasts the whole
            // run. It leaves 70 distances for each of 7 targets, 490 landings.
            for (int distance = residue; distance < ReelLoopHeight; distance += 4) {
                const Landing landing = StopFrom(2, 12, stopIndex, distance);
                ticks.push_back(landing.ticks);
                first += landing.firstArrival ? 1 : 0;
            }
        }
        ASSERT_EQ(ticks.size(), 490u);
        std::sort(ticks.begin(), ticks.end());
        EXPECT_EQ(first, firstArrivals) << "residue " << residue;
        // With an even count the median lies between the two middle entries, so both are checked.
        EXPECT_EQ(ticks[244], median) << "residue " << residue;
        EXPECT_EQ(ticks[245], median) << "residue " << residue;
    }
}

TEST(ReelMotion, AccelerationHandsOverToTheNextReelInTheSameTick) {
    MachineState state;
    for (int i = 1; i <= ReelCount; ++i)
        state.Reels[i].Offset = 270;
    state.Reels[1].State = ReelStates::Accelerating;
    int fullSpeedTick[4] = {};
    int travelled[4] = {};
    for (int tick = 1; tick <= 40; ++tick) {
        const std::array<int, 4> before = {0, state.Reels[1].Offset, state.Reels[2].Offset,
                                           state.Reels[3].Offset};
        MoveReels(state);
        for (int i = 1; i <= ReelCount; ++i) {
            if (fullSpeedTick[i] == 0) {
                // Adding 280 keeps a wrapped step positive: from 35 to 304 is (35 - 304 + 280) %
                // 280 = 11 pixels.
                travelled[i] += (before[i] - state.Reels[i].Offset + 280) % 280;
            }
            // Marked after the distance is added, so the first full-speed step counts: reel 1
            // covers 1 + 2 + ... + 11 = 66.
            if (fullSpeedTick[i] == 0 && state.Reels[i].State == ReelStates::Spinning) {
                fullSpeedTick[i] = tick;
            }
        }
        // Reel 2 takes its first step in the tick reel 1 finishes, so its 12 steps end at tick 22,
        // not 23.
        if (tick == 11) {
            EXPECT_EQ(state.Reels[2].Speed, 1);
        }
    }
    EXPECT_EQ(fullSpeedTick[1], 11);
    EXPECT_EQ(fullSpeedTick[2], 22);
    EXPECT_EQ(fullSpeedTick[3], 34);
    EXPECT_EQ(state.Reels[1].Speed, 11);
    EXPECT_EQ(state.Reels[2].Speed, 12);
    EXPECT_EQ(state.Reels[3].Speed, 13);
    EXPECT_EQ(travelled[1], 66);
    EXPECT_EQ(travelled[2], 78);
    EXPECT_EQ(travelled[3], 91);
}

TEST(ReelMotion, ReelTwoStopVoiceBecomesTheReachCue) {
    for (const auto& [reach, cue] :
         {std::pair{0, SoundCues::Reel2Stop}, std::pair{1, SoundCues::Reach},
          std::pair{2, SoundCues::MonkReach}}) {
        MachineState state;
        state.Reach = reach;
        state.Reels[2].StopOffset = 110;
        // Already on its target, the reel lands in the single step below.
        state.Reels[2].Offset = 110;
        state.Reels[2].Speed = 12;
        state.Reels[2].State = ReelStates::Stopping;
        MoveReels(state);
        EXPECT_EQ(state.SoundCue, cue) << "reach " << reach;
    }
    // Two reels landing in one tick: the later reel's cue remains.
    MachineState both;
    for (int i : {1, 3}) {
        both.Reels[i].StopOffset = 70;
        both.Reels[i].Offset = 70;
        both.Reels[i].Speed = 5;
        both.Reels[i].State = ReelStates::Stopping;
    }
    MoveReels(both);
    EXPECT_EQ(both.SoundCue, SoundCues::Reel3Stop);
}

}  // namespace
}  // namespace pokoran
