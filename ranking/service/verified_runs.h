#pragma once
// Verified play: the service hands out starts, replays each segment a player sends with the
// game's own core, ranks the COIN of its last password screen, and checks the luck of its
// timing on a thread of its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ranking/core/rules.h"
#include "ranking/core/run.h"
#include "ranking/store/run_store.h"
#include "replay/luck_check.h"
#include "replay/play_record.h"

namespace pokoran::ranking {

struct RunsOptions {
    // How many times faster than the game a segment may have been played; 0 checks nothing.
    double RealTimeFactor = 1.0;
    replay::LuckOptions Luck;
    std::function<std::int64_t()> NowMs;
    std::function<void(const std::string&)> Log;
    // Where seeds come from: the system's random source unless given (tests).
    std::function<std::uint32_t()> Seeds;
};

// A start as handed to the player.
struct IssuedStart {
    std::int64_t RunId = 0;
    std::uint32_t Seed = 0;
    RunMachine Machine;
    std::string Token;
};

// A segment the replay refused, with the replay's stable code.
struct SegmentRefused {
    std::string Code;
    std::string Message;
};

struct SegmentAccepted {
    std::int64_t RunId = 0;
    std::int32_t Coins = 0;  // the COIN ranked
    RunMachine End;
    std::int64_t Games = 0;
    std::string Head;  // continues the run from where the segment ended
};

using StartResult = std::variant<IssuedStart, RunRefusal>;
using SegmentResult = std::variant<SegmentAccepted, SegmentRefused, FormFault, RunRefusal>;

// A run as the viewer and the lab take it, and its data counter.
struct RunView {
    RunEntry Entry;
    std::vector<RunSegment> Segments;
    replay::Counter Counter;
    std::vector<std::int64_t> Slump;
};

class VerifiedRuns {
  public:
    VerifiedRuns(SqlDatabase& database, RunsOptions options);
    ~VerifiedRuns();
    VerifiedRuns(const VerifiedRuns&) = delete;
    VerifiedRuns& operator=(const VerifiedRuns&) = delete;

    // Starts the luck check's thread with the segments still waiting for it.
    void Start();
    // A new run, or the next start after the segment whose head this is.
    StartResult Open(const std::optional<std::string>& head);
    SegmentResult Submit(std::int64_t runId, const std::string& token, const std::string& name,
                         const std::string& comment, const std::string& script);

    VerifiedPage Board(std::int64_t offset, std::int64_t limit) {
        return store_.Board(offset, limit);
    }
    // A run on the board (or any run, for moderation and the lab), with its counter.
    std::optional<RunView> View(std::int64_t runId, bool shownOnly = true);
    RunStore& Records() { return store_; }
    // Blocks until the luck check has nothing left to do (tests).
    void WaitForLuck();
    // An answer rendered from the verified board, kept until this server changes a run or a
    // second passes (a moderator's command reaches the board then).
    std::shared_ptr<const std::string> Kept(const std::string& key,
                                            const std::function<std::string()>& render);

  private:
    void CheckLuckOf(std::int64_t segmentId);
    void LuckLoop();

    RunStore store_;
    RunsOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::int64_t> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread luck_;
    std::atomic<std::int64_t> version_{0};
    struct KeptAnswer {
        std::int64_t Version = 0;
        std::int64_t RenderedMs = 0;
        std::shared_ptr<const std::string> Body;
    };
    std::mutex keptMutex_;
    std::map<std::string, KeptAnswer> kept_;
};

std::string_view RefusalCode(RunRefusal refusal);

}  // namespace pokoran::ranking
