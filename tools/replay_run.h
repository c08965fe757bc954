#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/game_form.h"
#include "machine/machine_state.h"
#include "platform/services.h"
#include "tools/replay_script.h"

namespace pokoran::lab {

struct ReplayOptions {
    std::ostream* Trace = nullptr;  // one line per tick when set
    // Draw every frame with the built-in pictures and the text canvas this makes; unset, the
    // run draws nothing.
    std::function<std::unique_ptr<platform::TextCanvas>()> MakeCanvas;
    // Called after every tick with its number and the picture the display now shows.
    std::function<void(std::int64_t tick, const GameForm& form, const platform::Surface& shown)>
        AfterTick;
};

struct ReplayResult {
    std::int64_t TicksRun = 0;
    bool Escaped = false;
    MachineState Final;
};

// Runs start-up and the script's ticks on the headless platform, with the keys `keys`
// gives (in tick order) and the rest of the script from `script`. Frames are drawn only with
// MakeCanvas: a run that looks at none draws and copies nothing.
ReplayResult RunReplay(const ReplayScript& script, KeySource& keys, const ReplayOptions& options,
                       std::ostream& warnings);
// The same with the script's own keys.
ReplayResult RunReplay(const ReplayScript& script, const ReplayOptions& options,
                       std::ostream& warnings);

// The trace line of one tick.
std::string TraceLine(std::int64_t tick, const MachineState& state, int playedItem);
// The closing line: ticks run, why the run ended, and what the coin file would get.
std::string EndLine(const ReplayResult& result);

}  // namespace pokoran::lab
