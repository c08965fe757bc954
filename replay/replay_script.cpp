/*
 * Turns the text of a replay script into a seed, an optional starting machine, a sound flag, a
 * tick count and key presses. ParseLine handles a single line for two routes. ParseReplayScript
 * takes the whole text, collects the keys and sorts them by tick; StreamedScript reads its lines
 * once to check them and fill the header, then again to hand out keys on demand. Both count lines
 * from 1, blank and comment lines included, so that a ScriptError and a key's Line point at the
 * right place in the script.
 */
#include "replay/replay_script.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "machine/key_handler.h"
#include "machine/key_names.h"
#include "machine/machine_state.h"
#include "storage/coin_text.h"

namespace pokoran::replay {

namespace {

// The whole word must be the number: "12x" stops short of the end and is refused, as are an empty
// word and a leading '+'. The range is tested on the 64-bit value before the cast, so narrowing
// never changes it: 4294967296 as a seed parses, exceeds the limit and throws instead of wrapping
// to 0.
template <typename Number>
Number ParseNumber(const std::string& word, std::int64_t low, std::int64_t high, int line,
                   const char* what) {
    std::int64_t value = 0;
    const char* end = word.data() + word.size();
    const auto [at, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc() || at != end || value < low || value > high) {
        throw ScriptError(line, std::string(what) + " must be a whole number from " +
                                    std::to_string(low) + " to " + std::to_string(high) +
                                    ", not '" + word + "'");
    }
    return static_cast<Number>(value);
}

// Scripts press the keys the game answers, by the input vocabulary's names.
std::optional<std::uint16_t> KeyCode(const std::string& name) {
    const KeyName* key = FindKeyName(name);
    // A key that has a name but is not Answered is reported just like an unknown one.
    if (key == nullptr || !key->Answered) {
        return std::nullopt;
    }
    return key->Code;
}

// "space, enter, ...": the names KeyCode takes.
std::string AnsweredKeyList() {
    std::string list;
    for (const KeyName& key : KeyNames) {
        if (key.Answered) {
            list += (list.empty() ? "" : ", ") + std::string(key.Name);
        }
    }
    return list;
}

// The modifier names for an error message, with the separator put before each name but the first.
std::string ModifierList() {
    std::string list;
    for (const ModifierName& modifier : ModifierNames) {
        list += (list.empty() ? "" : ", ") + std::string(modifier.Name);
    }
    return list;
}

std::optional<std::uint8_t> ModifierBit(const std::string& name) {
    const ModifierName* modifier = FindModifierName(name);
    return modifier ? std::optional(modifier->Bit) : std::nullopt;
}

// `words` still holds the directive itself, hence three. TICK starts at 1 and is not compared with
// the 'ticks' line, which may come later in the script.
ScriptKey ParseKey(const std::vector<std::string>& words, int line) {
    if (words.size() != 3) {
        throw ScriptError(line, "expected 'key TICK NAME[+MOD...]'");
    }
    ScriptKey key;
    key.Line = line;
    key.Tick = ParseNumber<std::int64_t>(words[1], 1, std::numeric_limits<std::int32_t>::max(),
                                         line, "TICK");
    const KeyText text = ReadKeyText(words[2]);
    // ReadKeyText knows no line number, so it reports a problem as text and the number is added
    // here.
    if (!text.Problem.empty()) {
        throw ScriptError(line, text.Problem);
    }
    key.Key = text.Key;
    key.Shift = text.Shift;
    return key;
}

// Which once-only directives a script has shown so far.
struct Seen {
    bool Seed = false;
    bool Ticks = false;
};

// Applies one line to `script`; a key line's key is returned rather than stored.
std::optional<ScriptKey> ParseLine(std::string raw, int line, ReplayScript& script, Seen& seen) {
    // A '#' starts a comment even in the middle of a word: "key 5 space#jump" is read as "key 5
    // space".
    if (const auto hash = raw.find('#'); hash != std::string::npos) {
        raw.erase(hash);
    }
    // Words between blanks, as `>>` reads them, without a stream per line: long scripts are
    // mostly key lines, and this is most of their reading time.
    std::vector<std::string> words;
    constexpr const char* blanks = " \t\n\v\f\r";
    for (std::size_t start = raw.find_first_not_of(blanks); start != std::string::npos;) {
        // The last word has no blank after it, so npos is brought down to the size; the next
        // search then starts at the end, finds nothing and ends the loop.
        const std::size_t end = std::min(raw.find_first_of(blanks, start), raw.size());
        words.push_back(raw.substr(start, end - start));
        start = raw.find_first_not_of(blanks, end);
    }
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string& directive = words[0];
    if (directive == "seed") {
        // The flag is needed because 0 is a valid seed, so the value cannot tell whether a line
        // was seen. 'machine' needs no flag, as its optional already tells.
        if (words.size() != 2 || seen.Seed) {
            throw ScriptError(line, seen.Seed ? "second 'seed' line" : "expected 'seed N'");
        }
        script.Seed = ParseNumber<std::uint32_t>(
            words[1], 0, std::numeric_limits<std::uint32_t>::max(), line, "seed");
        seen.Seed = true;
        script.SeedGiven = true;
    } else if (directive == "machine") {
        if (words.size() != 4 || script.Machine) {
            throw ScriptError(line, script.Machine ? "second 'machine' line"
                                                   : "expected 'machine COINS SETTING MODE'");
        }
        constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
        StoredMachine machine;
        machine.Coins = ParseNumber<std::int32_t>(words[1], low, high, line, "COINS");
        // A coin file may hold any Setting and Mode, and the game plays them as read.
        machine.Setting = ParseNumber<std::int32_t>(words[2], low, high, line, "SETTING");
        machine.Mode = ParseNumber<std::int32_t>(words[3], low, high, line, "MODE");
        std::int32_t check = 0;
        // Only whether a check value exists matters here; the value itself is dropped. The machine
        // is stored after this test, so a refused one never reaches the script.
        if (!storage::CoinCheckValue(machine.Coins, machine.Setting, machine.Mode, check)) {
            throw ScriptError(line,
                              "no valid coin file holds this SETTING and MODE: their "
                              "check divisor is 0 or -1");
        }
        script.Machine = machine;
    } else if (directive == "nosound") {
        if (words.size() != 1) {
            throw ScriptError(line, "'nosound' takes nothing after it");
        }
        // Repeating this line is harmless, so it is not refused as a second 'seed' or 'ticks' is.
        script.NoSound = true;
    } else if (directive == "ticks") {
        if (words.size() != 2 || seen.Ticks) {
            throw ScriptError(line, seen.Ticks ? "second 'ticks' line" : "expected 'ticks N'");
        }
        script.Ticks = ParseNumber<std::int64_t>(
            words[1], 0, std::numeric_limits<std::int32_t>::max() - 1, line, "ticks");
        seen.Ticks = true;
    } else if (directive == "key") {
        // Returned so that the caller decides: ParseReplayScript stores the key, while the first
        // streamed pass looks only at its tick.
        return ParseKey(words, line);
    } else {
        throw ScriptError(line, "unknown directive '" + directive + "'");
    }
    return std::nullopt;
}

// Only a line starting with "key" (after blanks) can hold one; the second pass skips the rest
// without splitting them into words.
bool MayBeKey(const std::string& raw) {
    // This is a cheap filter, not a check: "keyboard" passes too and is left to ParseLine. A rest
    // shorter than three characters simply compares unequal.
    const std::size_t first = raw.find_first_not_of(" \t\r\v\f");
    return first != std::string::npos && raw.compare(first, 3, "key") == 0;
}

}  // namespace

// The first part is the key name and later ones are modifiers, OR-ed together, so naming one twice
// changes nothing. For "right+ctrl+shift" the parts start at 0, 6 and 11; the next start, 17, is
// past the size of 16 and ends the loop. When Problem is set, Key and Shift may be partly filled
// and must not be used.
KeyText ReadKeyText(const std::string& keyText) {
    KeyText key;
    // NAME+MOD+MOD: a '+' at the very end adds nothing, as a separator with nothing after it.
    bool first = true;
    for (std::size_t start = 0; start < keyText.size();) {
        const std::size_t plus = std::min(keyText.find('+', start), keyText.size());
        const std::string part = keyText.substr(start, plus - start);
        if (first) {
            const std::optional<std::uint16_t> code = KeyCode(part);
            if (!code) {
                key.Problem = "unknown key '" + part + "' (" + AnsweredKeyList() + ")";
                return key;
            }
            key.Key = *code;
            first = false;
        } else {
            const std::optional<std::uint8_t> bit = ModifierBit(part);
            if (!bit) {
                key.Problem = "unknown modifier '" + part + "' (" + ModifierList() + ")";
                return key;
            }
            key.Shift |= *bit;
        }
        start = plus + 1;
    }
    // Reached with `first` still set only for empty text, where the loop never ran.
    if (first) {
        key.Problem = "missing key name";
    }
    return key;
}

// Directives may stand in any order, since nothing is run until the whole text is read.
ReplayScript ParseReplayScript(std::string_view text) {
    ReplayScript script;
    Seen seen;
    int line = 0;
    // Lines as getline reads them: a newline ends each, and text after the last is one more.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (std::optional<ScriptKey> key =
                ParseLine(std::string(text.substr(start, end - start)), ++line, script, seen)) {
            script.Keys.push_back(*key);
        }
        start = end + 1;
    }
    std::stable_sort(script.Keys.begin(), script.Keys.end(),
                     [](const ScriptKey& a, const ScriptKey& b) { return a.Tick < b.Tick; });
    return script;
}

// Reads to the last line and keeps no keys, only their order. `in` is held by reference and must
// outlive this object.
StreamedScript::StreamedScript(ScriptLines& in) : in_(in) {
    Seen seen;
    std::int64_t lastTick = 0;
    std::string raw;
    int line = 0;
    streamable_ = in_.Rewindable();
    while (in_.Read(raw)) {
        if (std::optional<ScriptKey> key = ParseLine(raw, ++line, header_, seen)) {
            // Once false it stays false: for ticks 5, 3, 4 the 3 clears it and the 4 cannot
            // restore it. Equal ticks are in order.
            streamable_ = streamable_ && key->Tick >= lastTick;
            lastTick = key->Tick;
        }
    }
}

// Does not test KeysStreamable() itself, so the caller must do so first. The rewind waits for the
// first call and happens once; later calls go on from the line after the last key.
std::optional<ScriptKey> StreamedScript::Next() {
    if (!rewound_) {
        in_.Rewind();
        rewound_ = true;
    }
    // Key lines leave both of these untouched, and the header was filled by the first pass, so
    // they are thrown away.
    ReplayScript ignored;
    Seen seen;
    std::string raw;
    while (in_.Read(raw)) {
        // Skipped lines are counted too, or the Line of later keys would be too low.
        ++line_;
        if (!MayBeKey(raw)) {
            continue;
        }
        if (std::optional<ScriptKey> key = ParseLine(raw, line_, ignored, seen)) {
            return key;
        }
    }
    return std::nullopt;
}

}  // namespace pokoran::replay
