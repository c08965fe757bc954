#include "replay/replay_run.h"

#include <optional>

#include "platform/headless.h"
#include "platform/image_list.h"
#include "replay/state_text.h"
#include "storage/memory_coin_store.h"

namespace pokoran::replay {

std::string TraceLine(std::int64_t tick, const MachineState& s, int playedItem) {
    std::string out;
    AppendNumber(out, tick);
    WriteFields(out, s, true, playedItem);
    return out;
}

std::string EndLine(const ReplayResult& result) {
    std::string out = "end ticks=";
    AppendNumber(out, result.TicksRun);
    out += result.Escaped ? " reason=escape" : " reason=ticks";
    out += " coins=";
    AppendNumber(out, result.Final.Coins);
    out += " set=";
    AppendNumber(out, result.Final.Setting);
    out += " mode=";
    AppendNumber(out, result.Final.Mode);
    if (result.PasswordCoins) {
        out += " password_coins=";
        AppendNumber(out, *result.PasswordCoins);
    }
    return out;
}

ReplayResult RunReplay(const ReplayScript& script, KeySource& keys, const ReplayOptions& options,
                       std::string& warnings) {
    storage::MemoryCoinStore coins;
    if (script.Machine) {
        coins = storage::MemoryCoinStore(storage::FormatCoinText(
            script.Machine->Coins, script.Machine->Setting, script.Machine->Mode));
    }
    std::unique_ptr<platform::ImageList> images;
    std::unique_ptr<platform::TextCanvas> canvas;
    if (options.MakeCanvas) {
        images = std::make_unique<platform::ImageList>();
        canvas = options.MakeCanvas();
    }
    platform::HeadlessDisplay display(std::move(canvas));
    platform::HeadlessSound sound(!script.NoSound, false);
    GameForm form(display, sound, images.get(), coins);
    form.FormCreate(script.Seed);
    display.Initialize(true);

    ReplayResult result;
    bool onPassword = false;
    auto notePassword = [&] {
        const bool now = form.State().GameState == GameStates::Password;
        if (now && !onPassword) {
            result.PasswordCoins = form.State().PasswordCoins;
        }
        onPassword = now;
    };
    std::optional<ScriptKey> next = keys.Next();
    // Keys before `tick`; true when one of them quits.
    auto pressKeysFor = [&](std::int64_t tick) {
        for (; next && next->Tick == tick; next = keys.Next()) {
            const bool quit = form.FormKeyDown(next->Key, next->Shift).Quit;
            notePassword();
            if (options.AfterKey) {
                options.AfterKey(form);
            }
            if (quit) {
                next = keys.Next();
                return true;
            }
        }
        return false;
    };

    for (std::int64_t tick = 1; tick <= script.Ticks + 1; ++tick) {
        if (pressKeysFor(tick)) {
            result.Escaped = true;
            break;
        }
        if (tick > script.Ticks) {
            break;
        }
        form.DXTimer1Timer();
        notePassword();
        result.TicksRun = tick;
        if (options.Trace) {
            options.Trace(TraceLine(tick, form.State(), form.LastTick().PlayedItem));
        }
        if (options.AfterTick) {
            options.AfterTick(tick, form, display.Shown());
        }
        if (tick == options.StopAfter) {
            break;
        }
    }
    for (; next; next = keys.Next()) {
        if (next->Tick > script.Ticks + 1) {
            warnings += "warning: line " + std::to_string(next->Line) + ": key for tick " +
                        std::to_string(next->Tick) + " comes after the last tick and is ignored\n";
        }
    }
    result.Final = form.State();
    form.FinalizeDisplay();
    return result;
}

ReplayResult RunReplay(const ReplayScript& script, const ReplayOptions& options,
                       std::string& warnings) {
    ScriptKeys keys(script.Keys);
    return RunReplay(script, keys, options, warnings);
}

}  // namespace pokoran::replay

namespace pokoran::replay {

std::optional<platform::Surface> ShotAfter(const ReplayScript& script, std::int64_t tick,
                                           const ReplayOptions& options, std::string& warnings) {
    // The core alone up to the shot, noting the last tick that drew a frame: the picture on
    // screen after `tick` is that frame.
    std::int64_t lastDrawing = 0;
    ReplayOptions quiet;
    quiet.StopAfter = tick;
    quiet.AfterTick = [&](std::int64_t t, const GameForm& form, const platform::Surface&) {
        if (form.LastTick().DrawsFrame) {
            lastDrawing = t;
        }
    };
    if (RunReplay(script, quiet, warnings).TicksRun < tick) {
        return std::nullopt;
    }
    std::optional<MachineState> before;
    if (lastDrawing > 1) {
        ReplayOptions upTo;
        upTo.StopAfter = lastDrawing - 1;
        std::string again;  // said already
        before = RunReplay(script, upTo, again).Final;
    }
    // Every frame is drawn whole from the machine state and the reels' pictures, so that one
    // tick drawn from the state before it shows what a run drawing every frame shows.
    storage::MemoryCoinStore coins;
    if (script.Machine) {
        coins = storage::MemoryCoinStore(storage::FormatCoinText(
            script.Machine->Coins, script.Machine->Setting, script.Machine->Mode));
    }
    const platform::ImageList images;
    platform::HeadlessDisplay display(options.MakeCanvas());
    platform::HeadlessSound sound(!script.NoSound, false);
    GameForm form(display, sound, &images, coins);
    form.FormCreate(script.Seed);
    display.Initialize(true);
    if (lastDrawing == 0) {
        return display.Shown();  // no frame yet
    }
    if (before) {
        form.State() = *before;
    }
    for (const ScriptKey& key : script.Keys) {
        if (key.Tick == lastDrawing) {
            form.FormKeyDown(key.Key, key.Shift);
        }
    }
    form.DXTimer1Timer();
    if (!form.LastTick().DrawsFrame) {
        return std::nullopt;
    }
    return display.Shown();
}

}  // namespace pokoran::replay
