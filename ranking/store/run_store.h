#pragma once
// Verified play in the database: runs, the starts handed out, the segments replayed from them.
// Every change that decides something (a start used, a head continued, a name taken) is one
// statement whose answer says whether it won, so that two servers racing cannot both win.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ranking/core/run.h"
#include "ranking/store/sql_database.h"

namespace pokoran::ranking {

// Why a run's write was refused, each with a stable code in the API.
enum class RunRefusal {
    NoSuchRun,
    BadToken,    // no start of this run has this token
    TokenSpent,  // the start's segment was accepted already
    HeadSpent,   // the head was continued already
    NameTaken,   // another run holds the name
};

// A segment the service replayed and accepted, to be kept.
struct AcceptedSegment {
    std::string Script;  // as sent
    std::int64_t Ticks = 0;
    std::int32_t PassCoins = 0;
    RunMachine End;
    std::int64_t Games = 0;
    std::string Name;     // checked
    std::string NameKey;  // the name as compared
    std::string Comment;  // checked
};

struct SavedSegment {
    std::int64_t SegmentId = 0;
    std::int64_t RunId = 0;
};

struct VerifiedPage {
    std::int64_t Total = 0;
    std::vector<RunEntry> Entries;  // best first
};

class RunStore {
  public:
    explicit RunStore(SqlDatabase& database) : database_(database) {}

    // A new run and its first start.
    RunStart NewRun(std::uint32_t seed, const std::optional<RunMachine>& machine,
                    const std::string& tokenHash, std::int64_t nowMs);
    // The next start of the run whose accepted segment left this head: the head is spent.
    std::variant<RunStart, RunRefusal> Continue(const std::string& headHash, std::uint32_t seed,
                                                const std::string& tokenHash, std::int64_t nowMs);
    // The run's start that this token opens, used or not.
    std::variant<RunStart, RunRefusal> StartOf(std::int64_t runId, const std::string& tokenHash);
    // Keeps an accepted segment: spends its start, claims the name for the run and leaves the
    // run to the luck check.
    std::variant<SavedSegment, RunRefusal> Save(const RunStart& start,
                                                const AcceptedSegment& segment,
                                                const std::string& headHash, std::int64_t nowMs);
    // The luck check's verdict; a run beyond every honest replay is held.
    void SaveLuck(std::int64_t segmentId, double percentile, int replays, bool held,
                  std::int64_t nowMs);
    // Segments the luck check has still to see (after a restart, too).
    std::vector<std::int64_t> PendingLuck();
    std::optional<RunSegment> Segment(std::int64_t segmentId);

    VerifiedPage Board(std::int64_t offset, std::int64_t limit);
    std::optional<RunEntry> Run(std::int64_t runId);
    std::vector<RunSegment> Segments(std::int64_t runId);
    std::vector<RunEntry> WithStatus(RunStatus status);
    // Moderation: shows a held run, or takes a run off the board; false when there is none.
    bool SetStatus(std::int64_t runId, RunStatus status, std::int64_t nowMs);

  private:
    SqlDatabase& database_;
};

}  // namespace pokoran::ranking
