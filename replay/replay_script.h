#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/stored_machine.h"

namespace pokoran::replay {

struct ScriptKey {
    std::int64_t Tick = 0;  // handled just before this tick
    std::uint16_t Key = 0;  // virtual-key code
    std::uint8_t Shift = 0;
    int Line = 0;
};

// A replay: a seed and the keys pressed before given ticks, like a recorded demo.
struct ReplayScript {
    std::uint32_t Seed = 0;
    bool SeedGiven = false;                // the script has a seed line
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

// A key as scripts name it, NAME[+MOD...] ("space", "right+ctrl+shift"): its code and
// modifiers, or why it names none.
struct KeyText {
    std::uint16_t Key = 0;
    std::uint8_t Shift = 0;
    std::string Problem;  // empty when the text names a key
};
KeyText ReadKeyText(const std::string& text);

// Parses the script text. Throws ScriptError naming the first malformed line.
ReplayScript ParseReplayScript(std::string_view text);

// The keys of a script one at a time, in the order they are pressed.
class KeySource {
  public:
    virtual ~KeySource() = default;
    virtual std::optional<ScriptKey> Next() = 0;
};

// The keys of a parsed script.
class ScriptKeys final : public KeySource {
  public:
    explicit ScriptKeys(const std::vector<ScriptKey>& keys) : keys_(keys) {}
    std::optional<ScriptKey> Next() override {
        return next_ < keys_.size() ? std::optional(keys_[next_++]) : std::nullopt;
    }

  private:
    const std::vector<ScriptKey>& keys_;
    std::size_t next_ = 0;
};

// A script's lines one at a time, from wherever the script is kept (a file, a pipe).
class ScriptLines {
  public:
    virtual ~ScriptLines() = default;
    // The next line without its newline; false after the last.
    virtual bool Read(std::string& line) = 0;
    // Whether Rewind can start the lines again.
    virtual bool Rewindable() const = 0;
    virtual void Rewind() = 0;
};

// A script read in two passes, so that its size costs no memory: the first checks every
// line and takes the directives that hold for the whole run; the second reads the keys as
// they are pressed. Needs the keys written in tick order and lines that can be rewound;
// KeysStreamable() says whether both hold (otherwise parse the whole text).
class StreamedScript final : public KeySource {
  public:
    // Throws ScriptError naming the first malformed line.
    explicit StreamedScript(ScriptLines& in);
    // Seed, machine, sound and ticks; no keys.
    const ReplayScript& Header() const { return header_; }
    bool KeysStreamable() const { return streamable_; }
    // The next key; the first call rewinds the lines.
    std::optional<ScriptKey> Next() override;

  private:
    ScriptLines& in_;
    ReplayScript header_;
    bool streamable_ = true;
    bool rewound_ = false;
    int line_ = 0;
};

}  // namespace pokoran::replay
