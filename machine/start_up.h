#pragma once

#include <cstdint>

#include "machine/machine_state.h"
#include "machine/stored_machine.h"

namespace pokoran {

// The creation handler's game steps: seed, reels at rest, the coin file's values, a new
// machine when fewer than 51 coins remain, lamps unlit.
void FormCreate(MachineState& state, std::uint32_t seed, const StoredMachine& stored);

// The new-machine tick (GameState 0), except the black fill, which is the caller's.
void MakeNewMachine(MachineState& state);

// The random seed the game takes from a universal time of day.
std::uint32_t SeedFromTimeOfDay(int hours, int minutes, int seconds, int milliseconds);

}  // namespace pokoran
