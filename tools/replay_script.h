#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/stored_machine.h"

namespace pokoran::lab {

struct ScriptKey {
    std::int64_t Tick = 0;  // handled just before this tick
    std::uint16_t Key = 0;  // virtual-key code
    std::uint8_t Shift = 0;
    int Line = 0;
};

// A replay: a seed and the keys pressed before given ticks, like a recorded demo.
struct ReplayScript {
    std::uint32_t Seed = 0;
    std::optional<StoredMachine> Machine;  // absent: no coin file (only coins, setting, mode)
    bool NoSound = false;
    std::int64_t Ticks = 0;
    std::vector<ScriptKey> Keys;  // sorted by tick, file order kept within a tick
};

class ScriptError : public std::runtime_error {
  public:
    ScriptError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), Line(line) {}
    int Line;
};

// Parses the script text. Throws ScriptError naming the first malformed line.
ReplayScript ParseReplayScript(const std::string& text);

}  // namespace pokoran::lab
