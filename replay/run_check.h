#pragma once

#include <optional>
#include <string>
#include <vector>

#include "replay/segment_check.h"

namespace pokoran::replay {

inline constexpr double TicksPerSecond = 60.0;
// Allowance for clocks and networks when a segment is compared with the time it took.
inline constexpr double RealTimeSlackSeconds = 5.0;

namespace SegmentCodes {
inline constexpr const char* FasterThanPlay = "faster_than_play";
inline constexpr const char* BrokenChain = "broken_chain";
}  // namespace SegmentCodes

// Whether `ticks` could have been played in `seconds` at `factor` times the game's speed;
// factor 0 checks nothing.
bool PlayableIn(std::int64_t ticks, double seconds, double factor);

// A run as kept by the service: each segment's start, its script, and when the start was
// handed out and the segment came back (seconds since the epoch).
struct RunSegment {
    SegmentStart Start;
    std::string Script;
    std::optional<double> IssuedAt;
    std::optional<double> ReceivedAt;
};

struct RunCheckOptions {
    double RealTimeFactor = 1.0;
    SegmentLimits Limits;
};

// The service's checks of every segment in order: each starts where the one before ended,
// replays to a password screen and was no faster than play where its times are known.
std::vector<SegmentVerdict> CheckRun(const std::vector<RunSegment>& segments,
                                     const RunCheckOptions& options = {});

}  // namespace pokoran::replay
