#pragma once

#include <charconv>
#include <concepts>
#include <string>

#include "machine/machine_state.h"

namespace pokoran::replay {

// A whole number in decimal, as a stream writes it, without pulling the streams into the web
// edition's module.
template <std::integral Number>
void AppendNumber(std::string& out, Number value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    static_cast<void>(error);  // 24 digits hold any 64-bit number
    out.append(digits, end);
}

// ` label=value` for each field of the state in the field list's order (state_fields.h); line
// lists and reels as comma-separated values. For the replay trace (`trace`), fields the trace
// leaves out are skipped and ` played=playedItem` stands before the generator.
void WriteFields(std::string& out, const MachineState& state, bool trace, int playedItem = -1);

// The reel's fields as comma-separated values, in the field list's order.
void WriteReelFields(std::string& out, const TReel& reel);

}  // namespace pokoran::replay
