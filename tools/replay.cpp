/*
 * Runs a replay script from the command line and writes its trace, pictures and end line.
 * ReplayCommand reads the options into ReplayArguments, LoadScript opens the script either as a
 * stream or parsed whole, and RunReplayCommand runs it and returns the exit status. Pictures asked
 * for with --shot come from the AfterTick callback when --frames is given, and otherwise from a
 * second pass after the run. Both ways erase a shot from the shared Shots map once it is written,
 * so PrintReplayEnd can report what is left.
 */
#include "tools/replay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "common/command_line.h"
#include "platform/glyph_table.h"
#include "platform/png_file.h"
#include "replay/stream_lines.h"

namespace pokoran::lab {

using replay::EndLine;
using replay::ParseReplayScript;
using replay::ReplayOptions;
using replay::ReplayResult;
using replay::ReplayScript;
using replay::RunReplay;
using replay::ScriptError;
using replay::StreamedScript;
using replay::StreamLines;

namespace {

// The option names and value words are repeated in ReplayOptionsTable, so a new option has to be
// added in both places.
const char* const ReplayUsage =
    "usage: pokoran-lab replay SCRIPT [--trace] [--shot TICK FILE.png]... [--frames DIR]\n"
    "  SCRIPT               the script file: seed, machine, ticks and keys\n"
    "  --trace              print the machine state after every tick\n"
    "  --shot TICK FILE.png  save the picture on screen after tick TICK (from 1); repeatable\n"
    "  --frames DIR         save every frame a tick draws as DIR/00000001.png, ...\n";

// Filled by the option callbacks, then used up by the run: Shots doubles as the list of pictures
// still to be written.
struct ReplayArguments {
    std::string ScriptPath;
    bool Trace = false;
    std::map<std::int64_t, std::vector<std::string>> Shots;  // file names by tick
    // Empty means that --frames was not given.
    std::string FramesDirectory;
};

std::vector<cli::Option> ReplayOptionsTable(ReplayArguments& arguments) {
    return {
        {"trace", nullptr, 0, [&](auto) { arguments.Trace = true; }},
        {"shot", "TICK FILE.png", 2,
         [&](auto values) {
             // values[0] is the tick and values[1] the file. Ticks count from 1, so 0 is outside
             // the accepted range.
             const long long tick = cli::WholeNumber("--shot TICK", values[0], 1,
                                                     std::numeric_limits<std::int32_t>::max());
             // Appending lets the same tick be given twice with two files; both then get the same
             // picture.
             arguments.Shots[tick].push_back(values[1]);
         }},
        {"frames", "DIR", 1, [&](auto values) { arguments.FramesDirectory = values[0]; }},
    };
}

// A directory opens as an empty stream; it is refused here rather than run as an empty script.
void CheckReplayArguments(ReplayArguments& arguments, const std::vector<std::string>& operands) {
    cli::ExpectOperands(operands, 1, "SCRIPT");
    arguments.ScriptPath = operands[0];
    if (std::filesystem::is_directory(arguments.ScriptPath)) {
        throw cli::UsageError(arguments.ScriptPath + " is a directory, not a script");
    }
}

// A script ready to run: read twice from its file where the file can be read again (a
// script of any length then costs the same memory), else parsed whole.
struct LoadedScript {
    // Lines is built on File and Streamed on Lines. Members are destroyed in reverse order of
    // declaration, so the order of these three has to stay.
    std::ifstream File;
    std::optional<StreamLines> Lines;
    std::optional<StreamedScript> Streamed;
    ReplayScript Script;
};

// False after printing why the script cannot be run.
bool LoadScript(const std::string& path, LoadedScript& loaded) {
    loaded.File.open(path, std::ios::binary);
    if (!loaded.File) {
        std::cerr << path << ": cannot open: " << std::strerror(errno) << '\n';
        return false;
    }
    try {
        loaded.Lines.emplace(loaded.File);
        if (loaded.Lines->Rewindable()) {
            loaded.Streamed.emplace(*loaded.Lines);
            // For a streamed script this is the header alone; the keys come from Streamed while
            // the replay runs.
            loaded.Script = loaded.Streamed->Header();
        }
        if (!loaded.Streamed || !loaded.Streamed->KeysStreamable()) {
            // RunReplayCommand chooses the kind of run by whether Streamed holds a value, so it
            // must be empty once Script is parsed whole.
            loaded.Streamed.reset();
            // The attempt above may have left the stream in a failed state, in which seekg would
            // do nothing; the flags are cleared first.
            loaded.File.clear();
            loaded.File.seekg(0);
            std::stringstream text;
            text << loaded.File.rdbuf();
            loaded.Script = ParseReplayScript(text.str());
        }
    } catch (const ScriptError& error) {
        std::cerr << path << ": " << error.what() << '\n';
        return false;
    }
    return true;
}

// The whole script, for a shot of a streamed one.
ReplayScript ParseWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return ParseReplayScript(text.str());
}

// Frames are written as the window shows them: `shown` is the last flipped picture.
ReplayOptions FrameOptions(ReplayArguments& arguments) {
    ReplayOptions options;
    if (arguments.Trace) {
        options.Trace = [](std::string_view line) { std::cout << line << '\n'; };
    }
    // Shots alone are drawn afterwards, each from the state before its frame (ShotAfter).
    if (arguments.FramesDirectory.empty()) {
        return options;
    }
    options.MakeCanvas = platform::CreateBuiltInGlyphCanvas;
    // The callback erases from `arguments` during the run, so `arguments` has to outlive the
    // returned options.
    options.AfterTick = [&arguments](std::int64_t tick, const GameForm& form,
                                     const platform::Surface& shown) {
        if (const auto shot = arguments.Shots.find(tick); shot != arguments.Shots.end()) {
            for (const std::string& name : shot->second) {
                platform::WritePng(name, shown);
            }
            arguments.Shots.erase(shot);
        }
        // Ticks that draw no frame get no file, so the numbers in the directory can have gaps.
        if (!arguments.FramesDirectory.empty() && form.LastTick().DrawsFrame) {
            char name[32];
            // Tick 12 becomes "/00000012.png". Even a 19-digit tick needs only 25 characters with
            // its ending null, so 32 are enough.
            std::snprintf(name, sizeof name, "/%08lld.png", static_cast<long long>(tick));
            platform::WritePng(arguments.FramesDirectory + name, shown);
        }
    };
    return options;
}

// The end line, and a complaint for every shot the run ended before.
int PrintReplayEnd(const ReplayResult& result, const ReplayArguments& arguments) {
    std::cout << EndLine(result) << '\n';
    // Whatever is still in Shots was not written, which also turns the exit status into 1.
    for (const auto& [tick, names] : arguments.Shots) {
        std::cerr << "--shot " << tick << ": the run ended after tick " << result.TicksRun
                  << "; nothing written to " << names.front() << '\n';
    }
    return arguments.Shots.empty() ? 0 : 1;
}

// Returns 2 when the script cannot be loaded or the frames directory cannot be made, 1 when the
// run fails or a shot is left over, and 0 otherwise.
int RunReplayCommand(ReplayArguments& arguments) {
    LoadedScript loaded;
    if (!LoadScript(arguments.ScriptPath, loaded)) {
        return 2;
    }
    if (!arguments.FramesDirectory.empty()) {
        std::error_code error;
        // Done before the run, so that a bad path is reported at once. A directory that already
        // exists is no error.
        std::filesystem::create_directories(arguments.FramesDirectory, error);
        if (error) {
            std::cerr << arguments.FramesDirectory << ": cannot create: " << error.message()
                      << '\n';
            return 2;
        }
    }
    ReplayResult result;
    try {
        const ReplayOptions options = FrameOptions(arguments);
        std::string warnings;
        result = loaded.Streamed ? RunReplay(loaded.Script, *loaded.Streamed, options, warnings)
                                 : RunReplay(loaded.Script, options, warnings);
        std::cerr << warnings;
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    // With --frames the callback has already written the shots it reached; only a run that drew
    // nothing needs this pass.
    if (arguments.FramesDirectory.empty() && !arguments.Shots.empty()) {
        ReplayOptions drawing;
        drawing.MakeCanvas = platform::CreateBuiltInGlyphCanvas;
        std::string said;  // the warnings came with the run
        const ReplayScript whole =
            loaded.Streamed ? ParseWhole(arguments.ScriptPath) : loaded.Script;
        // Given shots at ticks 100 and 600 and a run of 500 ticks, 100 is written and erased,
        // while 600 is stepped over and stays for PrintReplayEnd. erase returns the next entry, so
        // the loop has no increment of its own.
        for (auto shot = arguments.Shots.begin(); shot != arguments.Shots.end();) {
            if (shot->first > result.TicksRun) {
                ++shot;
                continue;
            }
            const std::optional<platform::Surface> picture =
                replay::ShotAfter(whole, shot->first, drawing, said);
            for (const std::string& name : shot->second) {
                platform::WritePng(name, *picture);
            }
            shot = arguments.Shots.erase(shot);
        }
    }
    return PrintReplayEnd(result, arguments);
}

}  // namespace

int ReplayCommand(int argc, char** argv) {
    ReplayArguments arguments;
    // The table's callbacks refer to `arguments`, which therefore has to be declared first and
    // live until RunCommand returns.
    const std::vector<cli::Option> options = ReplayOptionsTable(arguments);
    return cli::RunCommand("pokoran-lab replay", ReplayUsage, argc, argv, options,
                           [&](const auto& operands) {
                               CheckReplayArguments(arguments, operands);
                               return RunReplayCommand(arguments);
                           });
}

}  // namespace pokoran::lab
