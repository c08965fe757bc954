#pragma once

#include <array>
#include <iosfwd>
#include <vector>

#include "machine/machine_state.h"
#include "tools/choice_tree.h"

namespace pokoran::lab {

// The figures of one game whose outcome is drawn in a given Mode, at the sheet's bet.
struct ModeFigures {
    int Mode = 0;
    double Attempts = 0;       // draw attempts (ticks in GameState 1) until one stands
    double ZeroWinChance = 0;  // some bet line shows 0-0-0
    double Reach2Chance = 0;   // Reach 2, wins included
    double PrizeChance = 0;    // the game pays anything
    double Payout = 0;         // coins
    double Return = 0;         // Payout / bet
};

// Every game at the sheet's bet, for ever: shares of the games drawn in each Mode, and the
// return overall and over the games played at each Setting. Index 0 is Mode or Setting 1.
struct LongRunFigures {
    std::array<double, ModeCount> ModeShare{};
    double Return = 0;
    std::array<double, SettingCount> ReturnBySetting{};
};

struct ParSheet {
    int Bet = 0;
    std::array<ModeFigures, ModeCount> Modes{};
    LongRunFigures LongRun;
};

// Every way one attempt of DrawOutcome can go in `mode`. The stop times' Random(30) draws are
// followed with one value only: StopTime decides when the reels get their stop orders, which
// no figure reads (the reach delay adds to it and is as unread). The sheet walks the tree in
// full; the merged walk is there for the tests that show where merging may be used.
std::vector<Ending> DrawAttemptEndings(int mode, bool mergePaths);

// Chance of each Mode after DriftMode run from `start` (index = Mode; 0 unused), by the
// merged walk.
std::array<double, ModeCount + 1> ModeAfterDrift(const MachineState& start);

// True when an evaluated line of the drawn outcome shows 0-0-0.
bool ShowsZeroLine(const MachineState& state);

// The exact sheet at `bet` (1..5): per Mode by enumeration of the draw and the evaluation,
// the long run as the stationary state of the game-to-game chain over (Mode, Setting).
ParSheet ComputeParSheet(int bet);

// The sheet as the par command prints it, rounded as the tables are read.
void WriteParTable(const ParSheet& sheet, std::ostream& out);
// The sheet unrounded, probabilities and returns as fractions, as one JSON object.
void WriteParJson(const ParSheet& sheet, std::ostream& out);

// `pokoran-lab par [--bet B] [--json] [--svg FILE]`; returns the exit status.
int ParCommand(int argc, char** argv);

}  // namespace pokoran::lab
