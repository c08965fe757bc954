#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "replay/run_check.h"

namespace pokoran::replay {

class RunFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A run as the ranking service gives it out (GET /api/runs/ID) and `pokoran-lab verify`
// reads it: {"run": ID, "segments": [{"seed", "machine": [coins, setting, mode] or null,
// "issued_at", "received_at", "script"}, ...]}, times in seconds since the epoch.
struct RunFile {
    long long Id = 0;
    std::vector<RunSegment> Segments;
};

// Throws RunFileError saying what is missing or malformed.
RunFile ParseRunFile(const std::string& json);
std::string RunFileJson(const RunFile& run);

}  // namespace pokoran::replay
