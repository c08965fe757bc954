#pragma once

#include <ostream>

#include "machine/machine_state.h"

namespace pokoran::replay {

// ` label=value` for each field of the state in the field list's order (state_fields.h); line
// lists and reels as comma-separated values. For the replay trace (`trace`), fields the trace
// leaves out are skipped and ` played=playedItem` stands before the generator.
void WriteFields(std::ostream& out, const MachineState& state, bool trace, int playedItem = -1);

// The reel's fields as comma-separated values, in the field list's order.
void WriteReelFields(std::ostream& out, const TReel& reel);

}  // namespace pokoran::replay
