/*
 * Checks the segments of a run in order and gives one verdict for each, going on after a refusal.
 * A segment must start from the machine the last replayed one ended with, then pass CheckSegment,
 * and only then is its length compared with the time that passed.
 */
#include "replay/run_check.h"

namespace pokoran::replay {

bool PlayableIn(std::int64_t ticks, double seconds, double factor) {
    if (factor <= 0) {
        return true;
    }
    // At factor 1, 3600 ticks are 60 seconds of play, so with the slack at least 55 seconds must
    // have passed.
    return static_cast<double>(ticks) / TicksPerSecond <= seconds * factor + RealTimeSlackSeconds;
}

std::vector<SegmentVerdict> CheckRun(const std::vector<RunSegment>& segments,
                                     const RunCheckOptions& options) {
    std::vector<SegmentVerdict> verdicts;
    std::optional<StoredMachine> previousEnd;
    for (const RunSegment& segment : segments) {
        // The first segment has nothing to match; a later one without a machine breaks the chain.
        // A broken segment is not replayed and leaves previousEnd as it was for the next
        // comparison.
        if (previousEnd &&
            !(segment.Start.Machine && segment.Start.Machine->Coins == previousEnd->Coins &&
              segment.Start.Machine->Setting == previousEnd->Setting &&
              segment.Start.Machine->Mode == previousEnd->Mode)) {
            SegmentVerdict broken;
            broken.Code = SegmentCodes::BrokenChain;
            broken.Message = "the segment does not start where the one before it ended";
            broken.End = *previousEnd;
            verdicts.push_back(std::move(broken));
            continue;
        }
        SegmentVerdict verdict = CheckSegment(segment.Start, segment.Script, options.Limits);
        if (verdict.Accepted() && segment.IssuedAt && segment.ReceivedAt &&
            !PlayableIn(verdict.TicksRun, *segment.ReceivedAt - *segment.IssuedAt,
                        options.RealTimeFactor)) {
            verdict.Code = SegmentCodes::FasterThanPlay;
            verdict.Message =
                "the segment's ticks take longer to play than passed between its "
                "start and its arrival";
        }
        // Copied before the verdict is moved into the list.
        previousEnd = verdict.End;
        verdicts.push_back(std::move(verdict));
    }
    return verdicts;
}

}  // namespace pokoran::replay
