#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/stored_machine.h"
#include "replay/play_record.h"
#include "replay/replay_script.h"

namespace pokoran::replay {

// Where a segment of play begins: the seed and the machine a service handed out. No machine
// is a new one, as on a first start without a coin file.
struct SegmentStart {
    std::uint32_t Seed = 0;
    std::optional<StoredMachine> Machine;
};

// Bounds the work one segment may ask for.
struct SegmentLimits {
    std::int64_t MaxTicks = 24LL * 60 * 60 * 60;  // a day of play
};

// Why a segment was refused: stable names that a client can act on.
namespace SegmentCodes {
inline constexpr const char* ScriptInvalid = "script_invalid";
inline constexpr const char* StartMismatch = "start_mismatch";
inline constexpr const char* TooLong = "too_long";
inline constexpr const char* NoPasswordScreen = "no_password_screen";
}  // namespace SegmentCodes

struct SegmentVerdict {
    std::string Code;  // empty when the segment holds
    std::string Message;
    ReplayScript Script;  // as run: the start's seed and machine, the segment's keys
    std::int64_t TicksRun = 0;
    std::optional<std::int32_t> PassCoins;  // what is ranked
    StoredMachine End;                      // what the next segment starts from
    std::vector<GameResult> Games;
    bool Accepted() const { return Code.empty(); }
};

// Replays the segment's script from `start` exactly as the game would play it. The script may
// repeat the start's seed and machine but not name others; it must reach a password screen.
SegmentVerdict CheckSegment(const SegmentStart& start, const std::string& scriptText,
                            const SegmentLimits& limits = {});

// The machine a start hands to the player: the one given, or the new machine its seed draws.
StoredMachine StartingMachine(const SegmentStart& start);

}  // namespace pokoran::replay
