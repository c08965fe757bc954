#pragma once

// How GoogleTest shows the machine's state and its enums in a failure: every field by its
// trace label, from the one field list.

#include <ostream>
#include <string>

#include "machine/machine_state.h"
#include "machine/state_fields.h"
#include "replay/state_text.h"

namespace pokoran {

inline void PrintTo(const MachineState& state, std::ostream* out) {
    std::string text;
    replay::WriteFields(text, state, false);
    *out << text;
}
inline void PrintTo(const TReel& reel, std::ostream* out) {
    std::string text;
    replay::WriteReelFields(text, reel);
    *out << text;
}
inline void PrintTo(GameStates value, std::ostream* out) {
    *out << NumberOf(value);
}
inline void PrintTo(ReelStates value, std::ostream* out) {
    *out << NumberOf(value);
}
inline void PrintTo(SoundCues value, std::ostream* out) {
    *out << NumberOf(value);
}

}  // namespace pokoran
