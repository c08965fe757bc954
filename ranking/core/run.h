#pragma once
// Verified play: runs of segments, each replayed by the service from a start it handed out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pokoran::ranking {

// Coins, setting and mode, as a coin file holds them.
struct RunMachine {
    std::int32_t Coins = 0;
    std::int32_t Setting = 0;
    std::int32_t Mode = 0;
    bool operator==(const RunMachine&) const = default;
};

// A start the service handed out: a seed of its own and the machine to play.
struct RunStart {
    std::int64_t Id = 0;
    std::int64_t RunId = 0;
    int Position = 0;  // segments before it in the run
    std::uint32_t Seed = 0;
    std::optional<RunMachine> Machine;  // none: a new machine, as without a coin file
    std::int64_t IssuedMs = 0;
    bool Used = false;
};

// What the luck check found of a segment: pending until it has run.
enum class LuckState { Pending, Done };

// Where a run stands on the verified board.
enum class RunStatus {
    Open,      // no segment accepted yet
    Shown,     // on the board
    Checking,  // its best segment awaits the luck check
    Held,      // beyond every honest replay: waits for a moderator
    Removed,
};
std::string_view StatusName(RunStatus status);
std::optional<RunStatus> StatusNamed(std::string_view name);

struct RunSegment {
    std::int64_t Id = 0;
    RunStart Start;
    std::string Script;  // the keys as sent
    std::int64_t Ticks = 0;
    std::int32_t PassCoins = 0;
    RunMachine End;
    std::int64_t Games = 0;
    std::int64_t ReceivedMs = 0;
    LuckState Luck = LuckState::Pending;
    std::optional<double> Percentile;
};

// A run as the verified board shows it.
struct RunEntry {
    std::int64_t Id = 0;
    std::string Name;
    std::string Comment;
    std::int32_t Coins = 0;  // the best COIN of its segments
    std::int64_t Games = 0;
    std::optional<double> Percentile;
    RunStatus Status = RunStatus::Open;
    std::int64_t UpdatedMs = 0;
};

}  // namespace pokoran::ranking
