/*
 * Holds the strips and moves the reels along them by lowering Offset. Reels 1 and 2 each set the
 * next one accelerating on reaching full speed. A reel with a stop order brakes near StopOffset
 * and requests its sound on landing.
 */
#include "machine/reels.h"

namespace pokoran {

const std::array<std::array<std::int32_t, ReelCells>, ReelCount + 1> ReelStrips = {{
    {},
    {0, 1, 4, 2, 5, 3, 4, 0, 1, 4, 2, 5},
    {0, 4, 3, 2, 1, 5, 4, 0, 4, 3, 2, 1},
    {0, 1, 4, 3, 4, 5, 2, 0, 1, 4, 3, 4},
}};

void PlaceReelsAtRandomRest(MachineState& state) {
    for (int i = 1; i <= ReelCount; ++i) {
        state.Reels[i].Offset =
            RestOffset(static_cast<std::int32_t>(state.RandSeed.Random(ReelLoopCells)) + 1);
    }
}

void MoveReels(MachineState& state) {
    for (int i = 1; i <= ReelCount; ++i) {
        TReel& reel = state.Reels[i];
        if (reel.State == ReelStates::Accelerating) {
            reel.Speed += 1;
            // Full speed is thus 11, 12 and 13 for reels 1, 2 and 3.
            if (reel.Speed > i + 9) {
                reel.State = ReelStates::Spinning;
                if (i < ReelCount) {
                    state.Reels[i + 1].State = ReelStates::Accelerating;
                }
            }
        }
        // Braking works only less than 60 pixels before the target. A reel that overshoots keeps
        // its reduced speed round the loop and brakes again; at speed 1 it cannot step over the
        // target.
        if (reel.State == ReelStates::Stopping && reel.StopOffset <= reel.Offset &&
            reel.Offset < reel.StopOffset + 60) {
            if (reel.Speed > 1) {
                reel.Speed -= 1;
            }
            // Tested before the move below, so the zeroed speed holds the reel exactly on target.
            if (reel.Offset == reel.StopOffset) {
                reel.Speed = 0;
                reel.State = ReelStates::Stopped;
                state.SoundCue = ReelStopCue(i);
                if (i == 2 && state.Reach == 1) {
                    state.SoundCue = SoundCues::Reach;
                } else if (i == 2 && state.Reach == 2) {
                    state.SoundCue = SoundCues::MonkReach;
                }
            }
        }
        reel.Offset -= reel.Speed;
        if (reel.Offset < ReelLowestOffset) {
            reel.Offset += ReelLoopHeight;
        }
    }
}

}  // namespace pokoran
