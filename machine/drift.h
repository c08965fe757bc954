#pragma once

#include "machine/machine_state.h"
#include "machine/random.h"

namespace pokoran {

// The random walk of Mode at every game start, with its one-pixel reel nudges.
void DriftMode(MachineState& state, RandomSource& random);

}  // namespace pokoran
