#include "tools/replay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <type_traits>
#include <vector>

#include "machine/key_handler.h"
#include "machine/state_fields.h"
#include "platform/headless.h"
#include "platform/png_file.h"
#include "storage/memory_coin_store.h"

namespace pokoran::lab {

std::string TraceLine(std::int64_t tick, const MachineState& s, int playedItem) {
    std::ostringstream out;
    out << tick;
    auto number = [&](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, LineValues<const MachineState>>) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                out << (i == 0 ? "" : ",") << value[i];
            }
        } else if constexpr (std::is_same_v<T, TReel>) {
            const char* separator = "";
            ForEachReelField(value, [&](FieldLabel, const auto& field) {
                out << separator << NumberOf(field);
                separator = ",";
            });
        } else if constexpr (std::is_same_v<T, Generator>) {
            out << value.State;
        } else {
            out << NumberOf(value);
        }
    };
    ForEachField(s, [&](FieldLabel label, const auto& value) {
        if (!label.InTrace) {
            return;
        }
        // The clip the tick started is not state; it stands before the generator.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, Generator>) {
            out << " played=" << playedItem;
        }
        out << ' ' << label.Name << '=';
        number(value);
    });
    return out.str();
}

std::string EndLine(const ReplayResult& result) {
    std::ostringstream out;
    out << "end ticks=" << result.TicksRun << " reason=" << (result.Escaped ? "escape" : "ticks")
        << " coins=" << result.Final.Coins << " set=" << result.Final.Setting
        << " mode=" << result.Final.Mode;
    return out.str();
}

ReplayResult RunReplay(const ReplayScript& script, KeySource& keys, const ReplayOptions& options,
                       std::ostream& warnings) {
    storage::MemoryCoinStore coins;
    if (script.Machine) {
        coins = storage::MemoryCoinStore(storage::FormatCoinText(
            script.Machine->Coins, script.Machine->Setting, script.Machine->Mode));
    }
    std::unique_ptr<platform::ImageList> images;
    std::unique_ptr<platform::TextCanvas> canvas;
    if (options.DrawFrames) {
        images = std::make_unique<platform::ImageList>();
        canvas = platform::CreateTextCanvas();
    }
    platform::HeadlessDisplay display(std::move(canvas));
    platform::HeadlessSound sound(!script.NoSound);
    GameForm form(display, sound, images.get(), coins);
    form.FormCreate(script.Seed);
    display.Initialize(true);

    ReplayResult result;
    std::optional<ScriptKey> next = keys.Next();
    // Keys before `tick`; true when one of them quits.
    auto pressKeysFor = [&](std::int64_t tick) {
        for (; next && next->Tick == tick; next = keys.Next()) {
            if (form.FormKeyDown(next->Key, next->Shift).Quit) {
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
        result.TicksRun = tick;
        if (options.Trace != nullptr) {
            *options.Trace << TraceLine(tick, form.State(), form.LastTick().PlayedItem) << '\n';
        }
        if (options.AfterTick) {
            options.AfterTick(tick, form, display.Shown());
        }
    }
    for (; next; next = keys.Next()) {
        if (next->Tick > script.Ticks + 1) {
            warnings << "warning: line " << next->Line << ": key for tick " << next->Tick
                     << " comes after the last tick and is ignored\n";
        }
    }
    result.Final = form.State();
    form.FinalizeDisplay();
    return result;
}

ReplayResult RunReplay(const ReplayScript& script, const ReplayOptions& options,
                       std::ostream& warnings) {
    ScriptKeys keys(script.Keys);
    return RunReplay(script, keys, options, warnings);
}

int ReplayCommand(int argc, char** argv) {
    constexpr const char* usage =
        "usage: pokoran-lab replay SCRIPT [--trace] [--shot TICK FILE.png]... [--frames DIR]\n";
    std::string path;
    bool trace = false;
    std::map<std::int64_t, std::vector<std::string>> shots;
    std::string framesDirectory;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (std::strcmp(argv[i], "--shot") == 0 && i + 2 < argc) {
            char* end = nullptr;
            const long long tick = std::strtoll(argv[i + 1], &end, 10);
            if (end == argv[i + 1] || *end != '\0' || tick < 1) {
                std::cerr << "--shot: TICK must be a tick number from 1, not '" << argv[i + 1]
                          << "'\n";
                return 2;
            }
            shots[tick].push_back(argv[i + 2]);
            i += 2;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            framesDirectory = argv[++i];
        } else if (path.empty() && argv[i][0] != '-') {
            path = argv[i];
        } else {
            std::cerr << usage;
            return 2;
        }
    }
    if (path.empty()) {
        std::cerr << usage;
        return 2;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << path << ": cannot open: " << std::strerror(errno) << '\n';
        return 2;
    }
    // Read twice rather than held, where the file can be read again: a script of any length
    // then costs the same memory.
    std::optional<StreamedScript> streamed;
    ReplayScript script;
    try {
        if (file.tellg() != std::istream::pos_type(-1)) {
            streamed.emplace(file);
            script = streamed->Header();
        }
        if (!streamed || !streamed->KeysStreamable()) {
            streamed.reset();
            file.clear();
            file.seekg(0);
            std::stringstream text;
            text << file.rdbuf();
            script = ParseReplayScript(text.str());
        }
    } catch (const ScriptError& error) {
        std::cerr << path << ": " << error.what() << '\n';
        return 2;
    }
    ReplayOptions options;
    if (trace) {
        options.Trace = &std::cout;
    }
    options.DrawFrames = !shots.empty() || !framesDirectory.empty();
    if (!framesDirectory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(framesDirectory, error);
        if (error) {
            std::cerr << framesDirectory << ": cannot create: " << error.message() << '\n';
            return 2;
        }
    }
    if (options.DrawFrames) {
        // Frames are written as the window shows them: `shown` is the last flipped picture.
        options.AfterTick = [&](std::int64_t tick, const GameForm& form,
                                const platform::Surface& shown) {
            if (const auto shot = shots.find(tick); shot != shots.end()) {
                for (const std::string& name : shot->second) {
                    platform::WritePng(name, shown);
                }
                shots.erase(shot);
            }
            if (!framesDirectory.empty() && form.LastTick().DrawsFrame) {
                char name[32];
                std::snprintf(name, sizeof name, "/%08lld.png", static_cast<long long>(tick));
                platform::WritePng(framesDirectory + name, shown);
            }
        };
    }
    ReplayResult result;
    try {
        result = streamed ? RunReplay(script, *streamed, options, std::cerr)
                          : RunReplay(script, options, std::cerr);
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    std::cout << EndLine(result) << '\n';
    if (!shots.empty()) {
        for (const auto& [tick, names] : shots) {
            std::cerr << "--shot " << tick << ": the run ended after tick " << result.TicksRun
                      << "; nothing written to " << names.front() << '\n';
        }
        return 1;
    }
    return 0;
}

}  // namespace pokoran::lab
