/*
 * Judges one segment of play by replaying its script from a given start. The cheap checks come
 * first: the script must parse, agree with the start and stay within the tick limit. Only then is
 * it run, while a PlayRecord watches the form's state and supplies the games and the ranked coins.
 * The first check that fails decides the code.
 */
#include "replay/segment_check.h"

#include "replay/replay_run.h"

namespace pokoran::replay {

namespace {

// Takes the verdict by value and hands it back, so what was filled in before the refusal is kept.
SegmentVerdict Refuse(SegmentVerdict verdict, const char* code, std::string message) {
    verdict.Code = code;
    verdict.Message = std::move(message);
    return verdict;
}

bool SameMachine(const StoredMachine& a, const StoredMachine& b) {
    return a.Coins == b.Coins && a.Setting == b.Setting && a.Mode == b.Mode;
}

// The script's own seed and machine lines, where it has them, must be the start's.
std::optional<std::string> StartProblem(const SegmentStart& start, const ReplayScript& script) {
    // SeedGiven separates a script without a seed line from one that says "seed 0".
    if (script.SeedGiven && script.Seed != start.Seed) {
        return "the script's seed is not the start's";
    }
    // A script that names a machine is refused when the start has none.
    if (script.Machine && (!start.Machine || !SameMachine(*script.Machine, *start.Machine))) {
        return "the script's machine is not the start's";
    }
    return std::nullopt;
}

}  // namespace

SegmentVerdict CheckSegment(const SegmentStart& start, const std::string& scriptText,
                            const SegmentLimits& limits) {
    SegmentVerdict verdict;
    try {
        verdict.Script = ParseReplayScript(scriptText);
    } catch (const ScriptError& error) {
        return Refuse(std::move(verdict), SegmentCodes::ScriptInvalid, error.what());
    }
    if (const auto problem = StartProblem(start, verdict.Script)) {
        return Refuse(std::move(verdict), SegmentCodes::StartMismatch, *problem);
    }
    // Set after the comparison, so a script without these lines still runs from the start's seed
    // and machine, or from a new machine when the start has none.
    verdict.Script.Seed = start.Seed;
    verdict.Script.Machine = start.Machine;
    // Tested before the run, since replaying is the costly part. A script of exactly MaxTicks is
    // accepted; the default is 5184000.
    if (verdict.Script.Ticks > limits.MaxTicks) {
        return Refuse(std::move(verdict), SegmentCodes::TooLong,
                      "the segment runs " + std::to_string(verdict.Script.Ticks) +
                          " ticks; at most " + std::to_string(limits.MaxTicks) + " are replayed");
    }

    PlayRecord record;
    ReplayOptions options;
    // The state is observed after key presses as well as ticks, so a change made by a key is
    // recorded before the next tick can alter it.
    options.AfterKey = [&record](const GameForm& form) { record.Observe(form.State()); };
    options.AfterTick = [&record](std::int64_t, const GameForm& form, const platform::Surface&) {
        record.Observe(form.State());
    };
    std::string warnings;
    const ReplayResult result = RunReplay(verdict.Script, options, warnings);
    verdict.TicksRun = result.TicksRun;
    verdict.PassCoins = record.PassCoins();
    verdict.End = {result.Final.Coins, result.Final.Setting, result.Final.Mode, 0, false};
    verdict.Games = record.Games();
    // TicksRun, End and Games are already set, so this refusal still carries them and CheckRun can
    // compare the next segment with End.
    if (!verdict.PassCoins) {
        return Refuse(std::move(verdict), SegmentCodes::NoPasswordScreen,
                      "the segment never opens the password screen, whose COIN is ranked");
    }
    return verdict;
}

// A new machine is found by running a single tick from the seed, without keys or drawing, and
// taking the coins, setting and mode it ends with.
StoredMachine StartingMachine(const SegmentStart& start) {
    if (start.Machine) {
        return *start.Machine;
    }
    ReplayScript script;
    script.Seed = start.Seed;
    script.Ticks = 1;  // the new-machine tick
    std::string warnings;
    const ReplayResult result = RunReplay(script, ReplayOptions{}, warnings);
    return {result.Final.Coins, result.Final.Setting, result.Final.Mode, 0, false};
}

}  // namespace pokoran::replay
