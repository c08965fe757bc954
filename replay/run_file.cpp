/*
 * Converts a run between its JSON text and RunFile, in both directions. Reading reports bad
 * syntax, absent fields and wrong types as RunFileError, so callers of ParseRunFile need to catch
 * only that for a malformed file.
 */
#include "replay/run_file.h"

#include <nlohmann/json.hpp>

namespace pokoran::replay {

namespace {

using nlohmann::json;

// Null stands for a new machine. An element that is not a number throws the JSON library's
// exception, which ParseRunFile translates.
std::optional<StoredMachine> MachineOf(const json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_array() || value.size() != 3) {
        throw RunFileError("a segment's machine is [coins, setting, mode] or null");
    }
    StoredMachine machine;
    machine.Coins = value[0].get<std::int32_t>();
    machine.Setting = value[1].get<std::int32_t>();
    machine.Mode = value[2].get<std::int32_t>();
    return machine;
}

std::optional<double> TimeOf(const json& segment, const char* name) {
    // An absent time and a null one both mean unknown, and CheckRun then skips its speed test. The
    // contains test must come first, because [] on a const object requires the key to exist.
    if (!segment.contains(name) || segment[name].is_null()) {
        return std::nullopt;
    }
    return segment[name].get<double>();
}

}  // namespace

RunFile ParseRunFile(const std::string& text) {
    try {
        const json document = json::parse(text);
        RunFile run;
        // The id may be left out and is then 0. Fields read with at() must be present, so a new
        // machine still needs "machine": null.
        run.Id = document.value("run", 0LL);
        const json& segments = document.at("segments");
        if (!segments.is_array()) {
            throw RunFileError("\"segments\" is not a list");
        }
        for (const json& item : segments) {
            RunSegment segment;
            segment.Start.Seed = item.at("seed").get<std::uint32_t>();
            segment.Start.Machine = MachineOf(item.at("machine"));
            segment.Script = item.at("script").get<std::string>();
            segment.IssuedAt = TimeOf(item, "issued_at");
            segment.ReceivedAt = TimeOf(item, "received_at");
            run.Segments.push_back(std::move(segment));
        }
        return run;
    } catch (const json::exception& error) {
        throw RunFileError(std::string("not a run file: ") + error.what());
    }
}

std::string RunFileJson(const RunFile& run) {
    // Made as an array from the start, so a run without segments is written as [] and not as null,
    // which ParseRunFile would refuse.
    json segments = json::array();
    for (const RunSegment& segment : run.Segments) {
        json item = {{"seed", segment.Start.Seed}, {"script", segment.Script}};
        item["machine"] =
            segment.Start.Machine
                ? json::array({segment.Start.Machine->Coins, segment.Start.Machine->Setting,
                               segment.Start.Machine->Mode})
                : json(nullptr);
        // An unknown time is written as null, which TimeOf reads back as unknown.
        item["issued_at"] = segment.IssuedAt ? json(*segment.IssuedAt) : json(nullptr);
        item["received_at"] = segment.ReceivedAt ? json(*segment.ReceivedAt) : json(nullptr);
        segments.push_back(std::move(item));
    }
    return json({{"run", run.Id}, {"segments", segments}}).dump();
}

}  // namespace pokoran::replay
