#pragma once

#include <cstdint>

#include "machine/machine_state.h"

namespace pokoran {

// What start-up learned from the coin file: the four values as read (0 where not read) and
// whether they passed the check.
struct StoredMachine {
    std::int32_t Coins = 0;
    std::int32_t Setting = 0;
    std::int32_t Mode = 0;
    std::int32_t StoredCheck = 0;
    bool CheckPassed = false;
};

// The creation handler's game steps: seed, reels at rest, the coin file's values, a new
// machine when fewer than 51 coins remain, lamps unlit.
void FormCreate(MachineState& state, std::uint32_t seed, const StoredMachine& stored);

// The new-machine tick (GameState 0), except the black fill, which is the caller's.
void MakeNewMachine(MachineState& state);

// The random seed the game takes from a universal time of day.
std::uint32_t SeedFromTimeOfDay(int hours, int minutes, int seconds, int milliseconds);

}  // namespace pokoran
