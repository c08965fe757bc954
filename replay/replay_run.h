#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/game_form.h"
#include "machine/machine_state.h"
#include "platform/services.h"
#include "replay/replay_script.h"

namespace pokoran::replay {

struct ReplayOptions {
    // Given each tick's line, without its newline, when set.
    std::function<void(std::string_view line)> Trace;
    // Draw every frame with the built-in pictures and the text canvas this makes; unset, the
    // run draws nothing.
    std::function<std::unique_ptr<platform::TextCanvas>()> MakeCanvas;
    // Called after every tick with its number and the picture the display now shows.
    std::function<void(std::int64_t tick, const GameForm& form, const platform::Surface& shown)>
        AfterTick;
    // Called after every key press.
    std::function<void(const GameForm& form)> AfterKey;
    // Stop after this tick (when positive): the rest of the script is not run.
    std::int64_t StopAfter = 0;
};

struct ReplayResult {
    std::int64_t TicksRun = 0;
    bool Escaped = false;
    MachineState Final;
    // COIN of the last password screen the run opened: what a ranking would take.
    std::optional<std::int32_t> PasswordCoins;
};

// Runs start-up and the script's ticks on the headless platform, with the keys `keys`
// gives (in tick order) and the rest of the script from `script`. Frames are drawn only with
// MakeCanvas: a run that looks at none draws and copies nothing. Warnings are added to
// `warnings`, a line each.
ReplayResult RunReplay(const ReplayScript& script, KeySource& keys, const ReplayOptions& options,
                       std::string& warnings);
// The same with the script's own keys.
ReplayResult RunReplay(const ReplayScript& script, const ReplayOptions& options,
                       std::string& warnings);

// The picture on screen after tick `tick` (from 1), drawing with options.MakeCanvas only the
// last frame up to it: the core alone runs the rest. None when the run ends before the tick.
std::optional<platform::Surface> ShotAfter(const ReplayScript& script, std::int64_t tick,
                                           const ReplayOptions& options, std::string& warnings);

// The trace line of one tick.
std::string TraceLine(std::int64_t tick, const MachineState& state, int playedItem);
// The closing line: ticks run, why the run ended, what the coin file would get, and the last
// password screen's COIN when one was opened.
std::string EndLine(const ReplayResult& result);

}  // namespace pokoran::replay
