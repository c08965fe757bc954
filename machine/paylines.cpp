#include "machine/paylines.h"

#include "machine/reels.h"

namespace pokoran {

const std::array<std::array<int, 3>, 6> Paylines = {{
    {},
    {1, 1, 1},
    {0, 0, 0},
    {2, 2, 2},
    {0, 1, 2},
    {2, 1, 0},
}};

ReelWindow ReadWindow(const MachineState& state) {
    ReelWindow window{};
    for (int reel = 1; reel <= 3; ++reel) {
        for (int row = 0; row < 3; ++row) {
            window[reel][row] = ReelStrips[reel][state.Reels[reel].StopIndex + row];
        }
    }
    return window;
}

void EvaluateLine(MachineState& state, RandomSource& random, std::int32_t first,
                  std::int32_t second, std::int32_t third, int line) {
    const bool triple = first == second && second == third;
    std::int32_t prize = 0;
    if (triple && first == 0) {
        prize = 200;
        state.Mode = 1;
        if (random.Random(3) < 2) {
            state.Reels[3].Offset += 1;
        }
    }
    if (triple && first == 1) {
        prize = 50;
    } else if (triple && first == 2) {
        prize = 25;
    } else if (triple && first == 3) {
        prize = 15;
    }
    if (triple && first == 4) {
        prize += 5;
        if (state.Mode == 1 && random.Random(10) < 8) {
            state.Mode = static_cast<std::int32_t>(random.Random(6)) + 3;
            state.Setting = static_cast<std::int32_t>(random.Random(8)) + 1;
        }
    }
    if (triple && first == 5) {
        prize = 6;
    }
    if (first == 5 && second == 5) {
        prize += 2;
    }
    if (first == 5) {
        prize += 2;
    }
    state.PendingPayout += prize;
    if (prize > 0) {
        state.LineHit[line] = 1;
    }
    if (second == first && state.Reach == 0) {
        state.Reach = 1;
        state.Reels[3].StopTime += 40;
    }
    if (second == first && first == 0) {
        state.Reach = 2;
        state.Reels[3].StopTime += 40;
    }
}

void EvaluateBetLines(MachineState& state, RandomSource& random) {
    const ReelWindow window = ReadWindow(state);
    for (int line = 1; line <= 5; ++line) {
        if (line > 1 && state.Bet < line) {
            break;
        }
        const auto& rows = Paylines[line];
        EvaluateLine(state, random, window[1][rows[0]], window[2][rows[1]], window[3][rows[2]],
                     line);
    }
}

}  // namespace pokoran
