/*
 * Draws where the three reels will stop, then bends the chances according to Mode. An attempt
 * starts as accepted, with GameState at Play; the rejection tests set it to Draw and no later step
 * accepts it again. Forcing replaces only StopIndex, so StopOffset is worked out last, from the
 * final positions.
 */
#include "machine/outcome_draw.h"

#include "machine/reels.h"

namespace pokoran {

// Example: {0, 6, 5} brings cells 0, 7 and 7 to the top, middle and bottom rows, which is symbol 0
// three times along payline 4.
const std::array<StopPattern, PatternGroups::Count* PatternGroups::Members> StopPatterns = {{
    {0, 0, 0}, {6, 6, 6}, {5, 5, 5}, {0, 6, 5}, {5, 6, 0},  // 0-0-0
    {0, 0, 2}, {6, 6, 1}, {5, 5, 0}, {0, 6, 0}, {5, 6, 2},  // 0-0-4 near miss
    {1, 4, 1}, {0, 3, 0}, {6, 2, 6}, {1, 3, 6}, {6, 3, 1},  // 1-1-1
    {3, 3, 6}, {2, 2, 5}, {1, 1, 4}, {3, 2, 4}, {1, 2, 6},  // 2-2-2
    {5, 2, 3}, {4, 1, 2}, {3, 0, 1}, {5, 1, 1}, {3, 1, 3},  // 3-3-3
    {4, 5, 5}, {3, 4, 4}, {2, 3, 3}, {4, 4, 3}, {2, 4, 5},  // 5-5-5
}};

namespace {

// True when `drawn` is a member of the groups from `first` to `last`.
bool MatchesAny(const StopPattern& drawn, int first, int last) {
    for (int p = first * PatternGroups::Members; p < (last + 1) * PatternGroups::Members; ++p) {
        if (StopPatterns[p] == drawn) {
            return true;
        }
    }
    return false;
}

// Reel 1 shows its symbol 5 in some row at these positions.
bool ReelOneShowsFive(const MachineState& state) {
    // Symbol 5 is in cell 4 and the window covers three cells from its position, so 2, 3 and 4
    // show it.
    const std::int32_t position = state.Reels[1].StopIndex;
    return position >= 2 && position <= 4;
}

}  // namespace

void ForcePattern(MachineState& state, RandomSource& random, int group) {
    const StopPattern& pattern =
        StopPatterns[PatternGroups::Members * group + random.Random(PatternGroups::Members)];
    for (int i = 1; i <= ReelCount; ++i) {
        state.Reels[i].StopIndex = pattern[i - 1];
    }
}

bool DrawOutcome(MachineState& state, RandomSource& random) {
    state.Reach = 0;
    state.Bet = 0;
    state.SpinPhase = SpinPhases::BetweenGames;
    state.GameState = GameStates::Play;

    // The table tests compare the positions as drawn, before any forcing.
    StopPattern drawn{};
    for (int i = 1; i <= ReelCount; ++i) {
        drawn[i - 1] = static_cast<std::int32_t>(random.Random(ReelLoopCells));
        state.Reels[i].StopIndex = drawn[i - 1];
    }

    // The random call stands first so that each attempt makes it; swapping the operands would
    // change the sequence a seed produces.
    if (random.Random(10) < 8 &&
        MatchesAny(drawn, PatternGroups::ZeroWin, PatternGroups::ZeroNearMiss)) {
        state.GameState = GameStates::Draw;
    }

    switch (state.Mode) {
        case 1:
            if (random.Random(2) == 0) {
                ForcePattern(state, random, static_cast<int>(random.Random(PatternGroups::Count)));
            }
            break;
        case 2:
            if (random.Random(3) == 0) {
                ForcePattern(state, random, PatternGroups::ZeroNearMiss);
            }
            // If both chances hit, this one wins, because it overwrites the near miss.
            if (random.Random(12) == 0) {
                ForcePattern(state, random, PatternGroups::ZeroWin);
            }
            break;
        case 3:
            if (random.Random(3) == 0) {
                ForcePattern(state, random, PatternGroups::FiveWin);
            }
            break;
        case 4:
            if (random.Random(3) == 0) {
                state.Reels[1].StopIndex = 3;
            }
            break;
        default:
            break;
    }

    // Mode 6 filters every time and makes no random call here; the other modes filter two times in
    // three.
    const bool filterApplies = state.Mode == 6 || random.Random(3) < 2;
    if (filterApplies && ReelOneShowsFive(state)) {
        state.GameState = GameStates::Draw;
    }

    // Position 6 puts symbol 0 in reel 2's middle row, while positions 1 to 3 keep it out of reel
    // 3's window.
    if (state.Mode == 7) {
        if (random.Random(3) == 0) {
            state.Reels[2].StopIndex = 6;
        }
        if (random.Random(3) == 0) {
            state.Reels[3].StopIndex = static_cast<std::int32_t>(random.Random(3)) + 1;
        }
    }

    if (state.Mode == 8) {
        if (ReelOneShowsFive(state)) {
            state.GameState = GameStates::Draw;
        }
        if (MatchesAny(drawn, PatternGroups::OneWin, PatternGroups::FiveWin)) {
            state.GameState = GameStates::Draw;
            // Leaves before the stop times and offsets are set, so the reels keep their earlier
            // ones.
            return false;
        }
    }

    for (int i = 1; i <= ReelCount; ++i) {
        TReel& reel = state.Reels[i];
        reel.StopTime = static_cast<std::int32_t>(random.Random(30)) + 20 * i;
        reel.Speed = 0;
        reel.State = ReelStates::Idle;
        // Position 0 would rest at -10, below ReelLowestOffset. Cell 7 shows the same symbols and
        // rests at 270.
        if (reel.StopIndex == 0) {
            reel.StopIndex = 7;
        }
        reel.StopOffset = RestOffset(reel.StopIndex);
    }
    return true;
}

}  // namespace pokoran
