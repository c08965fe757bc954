/*
 * Settles the lines from StopIndex, the drawn outcome, not from where the reels are at the moment.
 * EvaluateBetLines reads the window once and hands each covered line's symbols to EvaluateLine,
 * which sums prizes in PendingPayout. Reach and Mode carry over from line to line, so the line
 * order matters.
 */
#include "machine/paylines.h"

#include "machine/pay_table.h"
#include "machine/reels.h"

namespace pokoran {

const std::array<std::array<int, ReelCount>, LineCount + 1> Paylines = {{
    {},
    {1, 1, 1},
    {0, 0, 0},
    {2, 2, 2},
    {0, 1, 2},
    {2, 1, 0},
}};

ReelWindow ReadWindow(const MachineState& state) {
    ReelWindow window{};
    for (int reel = 1; reel <= ReelCount; ++reel) {
        for (int row = 0; row < WindowRows; ++row) {
            // StopIndex can be 7 after the draw; 7 + 2 is cell 9, still inside the 12 cells.
            window[reel][row] = ReelStrips[reel][state.Reels[reel].StopIndex + row];
        }
    }
    return window;
}

void EvaluateLine(MachineState& state, RandomSource& random, std::int32_t first,
                  std::int32_t second, std::int32_t third, int line) {
    const bool triple = first == second && second == third;
    if (triple && first == 0) {
        state.Mode = 1;
        if (random.Random(3) < 2) {
            // MoveReels lowers Offset, so this pushes reel 3 back one pixel, cancelling a step at
            // speed 1.
            state.Reels[3].Offset += 1;
        }
    }
    if (triple && first == 4) {
        if (state.Mode == 1 && random.Random(10) < 8) {
            state.Mode = static_cast<std::int32_t>(random.Random(6)) + 3;
            state.Setting = static_cast<std::int32_t>(random.Random(8)) + 1;
        }
    }
    const std::int32_t prize = LinePrize(first, second, third);
    state.PendingPayout += prize;
    if (prize > 0) {
        state.LineHit[line] = 1;
    }
    if (second == first && state.Reach == 0) {
        state.Reach = 1;
        state.Reels[3].StopTime += 40;
    }
    // The first pair of symbol 0 passes both tests when Reach was 0, so StopTime grows by 80.
    if (second == first && first == 0) {
        state.Reach = 2;
        state.Reels[3].StopTime += 40;
    }
}

void EvaluateBetLines(MachineState& state, RandomSource& random) {
    const ReelWindow window = ReadWindow(state);
    for (int line = 1; line <= LineCount; ++line) {
        if (line > 1 && state.Bet < line) {
            break;
        }
        const auto& rows = Paylines[line];
        EvaluateLine(state, random, window[1][rows[0]], window[2][rows[1]], window[3][rows[2]],
                     line);
    }
}

}  // namespace pokoran
