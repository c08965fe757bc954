#include "replay/state_text.h"

#include <type_traits>

#include "machine/state_fields.h"

namespace pokoran::replay {

void WriteReelFields(std::string& out, const TReel& reel) {
    const char* separator = "";
    ForEachReelField(reel, [&](FieldLabel, const auto& field) {
        out += separator;
        AppendNumber(out, NumberOf(field));
        separator = ",";
    });
}

void WriteFields(std::string& out, const MachineState& state, bool trace, int playedItem) {
    ForEachField(state, [&](FieldLabel label, const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if (trace && !label.InTrace) {
            return;
        }
        // The clip the tick started is not state; the trace shows it before the generator.
        if (trace && std::is_same_v<T, Generator>) {
            out += " played=";
            AppendNumber(out, playedItem);
        }
        out += ' ';
        out += label.Name;
        out += '=';
        if constexpr (std::is_same_v<T, LineValues<const MachineState>>) {
            const char* separator = "";
            for (const std::int32_t line : value) {
                out += separator;
                AppendNumber(out, line);
                separator = ",";
            }
        } else if constexpr (std::is_same_v<T, TReel>) {
            WriteReelFields(out, value);
        } else if constexpr (std::is_same_v<T, Generator>) {
            AppendNumber(out, value.State);
        } else {
            AppendNumber(out, NumberOf(value));
        }
    });
}

}  // namespace pokoran::replay
