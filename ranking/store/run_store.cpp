#include "ranking/store/run_store.h"

#include <string>

#include "ranking/store/packed_text.h"

namespace pokoran::ranking {
namespace {

constexpr std::string_view StartColumns =
    "id, run_id, position, seed, coins, setting, mode, issued_ms, used";
constexpr std::string_view EntryColumns =
    "id, name, comment, coins, games, percentile, status, updated_ms";

std::int64_t Number(const std::string& text) {
    return std::stoll(text);
}

std::optional<double> Fraction(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(std::stod(text));
}

RunStart ReadStart(const SqlRow& row) {
    RunStart start;
    start.Id = Number(row.at(0));
    start.RunId = Number(row.at(1));
    start.Position = static_cast<int>(Number(row.at(2)));
    start.Seed = static_cast<std::uint32_t>(Number(row.at(3)));
    if (!row.at(4).empty()) {
        start.Machine = RunMachine{static_cast<std::int32_t>(Number(row.at(4))),
                                   static_cast<std::int32_t>(Number(row.at(5))),
                                   static_cast<std::int32_t>(Number(row.at(6)))};
    }
    start.IssuedMs = Number(row.at(7));
    start.Used = row.at(8) != "0";
    return start;
}

RunEntry ReadEntry(const SqlRow& row) {
    RunEntry entry;
    entry.Id = Number(row.at(0));
    entry.Name = row.at(1);
    entry.Comment = row.at(2);
    entry.Coins = row.at(3).empty() ? 0 : static_cast<std::int32_t>(Number(row.at(3)));
    entry.Games = Number(row.at(4));
    entry.Percentile = Fraction(row.at(5));
    entry.Status = StatusNamed(row.at(6)).value_or(RunStatus::Open);
    entry.UpdatedMs = Number(row.at(7));
    return entry;
}

RunStart InsertStart(SqlTransaction& tx, std::int64_t runId, int position, std::uint32_t seed,
                     const std::optional<RunMachine>& machine, const std::string& tokenHash,
                     std::int64_t nowMs) {
    // A new machine is no machine: NULL coins, setting and mode.
    const std::int64_t none = -1;
    const std::vector<SqlValue> parameters = {
        runId,
        std::int64_t{position},
        std::int64_t{seed},
        machine ? std::int64_t{machine->Coins} : none,
        machine ? std::int64_t{machine->Setting} : none,
        machine ? std::int64_t{machine->Mode} : none,
        tokenHash,
        nowMs,
    };
    const std::string value =
        machine ? "$4, $5, $6" : "NULLIF($4, -1), NULLIF($5, -1), NULLIF($6, -1)";
    return ReadStart(
        tx.Run("INSERT INTO run_starts (run_id, position, seed, coins, setting, mode, token_hash,"
               " issued_ms) VALUES ($1, $2, $3, " +
                   value + ", $7, $8) RETURNING " + std::string(StartColumns),
               parameters)
            .at(0));
}

}  // namespace

RunStart RunStore::NewRun(std::uint32_t seed, const std::optional<RunMachine>& machine,
                          const std::string& tokenHash, std::int64_t nowMs) {
    const std::unique_ptr<SqlTransaction> tx = database_.Begin();
    const std::int64_t runId = Number(
        tx->Run("INSERT INTO runs (created_ms, updated_ms) VALUES ($1, $1) RETURNING id", {nowMs})
            .at(0)
            .at(0));
    RunStart start = InsertStart(*tx, runId, 0, seed, machine, tokenHash, nowMs);
    tx->Commit();
    return start;
}

std::variant<RunStart, RunRefusal> RunStore::Continue(const std::string& headHash,
                                                      std::uint32_t seed,
                                                      const std::string& tokenHash,
                                                      std::int64_t nowMs) {
    const std::unique_ptr<SqlTransaction> tx = database_.Begin();
    // Spending the head and learning where it led is one statement: of two racing, one wins.
    const std::vector<SqlRow> spent = tx->Run(
        "UPDATE run_segments SET head_spent = 1 WHERE head_hash = $1 AND head_spent = 0"
        " RETURNING run_id, end_coins, end_setting, end_mode,"
        " (SELECT position FROM run_starts WHERE run_starts.id = run_segments.start_id)",
        {headHash});
    if (spent.empty()) {
        const bool known =
            !tx->Run("SELECT 1 FROM run_segments WHERE head_hash = $1", {headHash}).empty();
        return known ? RunRefusal::HeadSpent : RunRefusal::BadToken;
    }
    const SqlRow& row = spent[0];
    const RunMachine end{static_cast<std::int32_t>(Number(row.at(1))),
                         static_cast<std::int32_t>(Number(row.at(2))),
                         static_cast<std::int32_t>(Number(row.at(3)))};
    RunStart start = InsertStart(*tx, Number(row.at(0)), static_cast<int>(Number(row.at(4))) + 1,
                                 seed, end, tokenHash, nowMs);
    tx->Commit();
    return start;
}

std::variant<RunStart, RunRefusal> RunStore::StartOf(std::int64_t runId,
                                                     const std::string& tokenHash) {
    const std::unique_ptr<SqlTransaction> tx = database_.BeginRead();
    if (tx->Run("SELECT 1 FROM runs WHERE id = $1", {runId}).empty()) {
        return RunRefusal::NoSuchRun;
    }
    const std::vector<SqlRow> rows =
        tx->Run("SELECT " + std::string(StartColumns) +
                    " FROM run_starts WHERE run_id = $1 AND token_hash = $2",
                {runId, tokenHash});
    if (rows.empty()) {
        return RunRefusal::BadToken;
    }
    RunStart start = ReadStart(rows[0]);
    if (start.Used) {
        return RunRefusal::TokenSpent;
    }
    return start;
}

std::variant<SavedSegment, RunRefusal> RunStore::Save(const RunStart& start,
                                                      const AcceptedSegment& segment,
                                                      const std::string& headHash,
                                                      std::int64_t nowMs) {
    const std::unique_ptr<SqlTransaction> tx = database_.Begin();
    if (tx->Run("UPDATE run_starts SET used = 1 WHERE id = $1 AND used = 0 RETURNING id",
                {start.Id})
            .empty()) {
        return RunRefusal::TokenSpent;
    }
    // The run's name: its own already, or free. The unique key settles a race between runs.
    const std::vector<SqlRow> holder =
        tx->Run("SELECT id FROM runs WHERE name_key = $1", {segment.NameKey});
    if (!holder.empty() && Number(holder[0].at(0)) != start.RunId) {
        return RunRefusal::NameTaken;
    }
    try {
        tx->Run(
            "UPDATE runs SET name = $1, name_key = $2, comment = $3, updated_ms = $4,"
            " status = CASE WHEN status = 'held' OR status = 'removed' THEN status"
            " ELSE 'checking' END WHERE id = $5",
            {segment.Name, segment.NameKey, segment.Comment, nowMs, start.RunId});
    } catch (const std::exception&) {
        return RunRefusal::NameTaken;
    }
    const std::int64_t segmentId =
        Number(tx->Run("INSERT INTO run_segments (run_id, start_id, script, ticks, pass_coins,"
                       " end_coins, end_setting, end_mode, games, received_ms, head_hash)"
                       " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id",
                       {start.RunId, start.Id, PackText(segment.Script), segment.Ticks,
                        std::int64_t{segment.PassCoins}, std::int64_t{segment.End.Coins},
                        std::int64_t{segment.End.Setting}, std::int64_t{segment.End.Mode},
                        segment.Games, nowMs, headHash})
                   .at(0)
                   .at(0));
    tx->Commit();
    return SavedSegment{segmentId, start.RunId};
}

void RunStore::SaveLuck(std::int64_t segmentId, double percentile, int replays, bool held,
                        std::int64_t nowMs) {
    const std::unique_ptr<SqlTransaction> tx = database_.Begin();
    const std::vector<SqlRow> rows = tx->Run(
        "UPDATE run_segments SET luck = 'done', percentile = $1, luck_replays = $2"
        " WHERE id = $3 AND luck = 'pending' RETURNING run_id, pass_coins, games",
        {std::to_string(percentile), std::int64_t{replays}, segmentId});
    if (rows.empty()) {
        return;
    }
    const std::int64_t runId = Number(rows[0].at(0));
    if (held) {
        tx->Run(
            "UPDATE runs SET status = 'held', updated_ms = $1 WHERE id = $2"
            " AND status <> 'removed'",
            {nowMs, runId});
    } else {
        // The run shows its best checked segment; it waits while any other is unchecked.
        tx->Run(
            "UPDATE runs SET"
            " coins = (SELECT MAX(pass_coins) FROM run_segments s WHERE s.run_id = runs.id"
            "  AND s.luck = 'done'),"
            " percentile = (SELECT s.percentile FROM run_segments s WHERE s.run_id = runs.id"
            "  AND s.luck = 'done' ORDER BY s.pass_coins DESC, s.id LIMIT 1),"
            " games = (SELECT SUM(games) FROM run_segments s WHERE s.run_id = runs.id),"
            " status = CASE WHEN EXISTS (SELECT 1 FROM run_segments s WHERE s.run_id = runs.id"
            "  AND s.luck = 'pending') THEN 'checking' ELSE 'shown' END,"
            " updated_ms = $1 WHERE id = $2 AND status = 'checking'",
            {nowMs, runId});
    }
    tx->Commit();
}

std::vector<std::int64_t> RunStore::PendingLuck() {
    const std::unique_ptr<SqlTransaction> tx = database_.BeginRead();
    std::vector<std::int64_t> ids;
    for (const SqlRow& row :
         tx->Run("SELECT id FROM run_segments WHERE luck = 'pending' ORDER BY id")) {
        ids.push_back(Number(row.at(0)));
    }
    return ids;
}

std::optional<RunSegment> RunStore::Segment(std::int64_t segmentId) {
    std::vector<SqlRow> rows;
    {
        const std::unique_ptr<SqlTransaction> tx = database_.BeginRead();
        rows = tx->Run("SELECT run_id FROM run_segments WHERE id = $1", {segmentId});
    }
    if (rows.empty()) {
        return std::nullopt;
    }
    for (RunSegment& segment : Segments(Number(rows[0].at(0)))) {
        if (segment.Id == segmentId) {
            return std::move(segment);
        }
    }
    return std::nullopt;
}

VerifiedPage RunStore::Board(std::int64_t offset, std::int64_t limit) {
    const std::unique_ptr<SqlTransaction> tx = database_.BeginRead(true);
    VerifiedPage page;
    page.Total = Number(tx->Run("SELECT COUNT(*) FROM runs WHERE status = 'shown'").at(0).at(0));
    for (const SqlRow& row :
         tx->Run("SELECT " + std::string(EntryColumns) +
                     " FROM runs WHERE status = 'shown' ORDER BY coins DESC, updated_ms, id"
                     " LIMIT $1 OFFSET $2",
                 {limit, offset})) {
        page.Entries.push_back(ReadEntry(row));
    }
    return page;
}

std::optional<RunEntry> RunStore::Run(std::int64_t runId) {
    const std::unique_ptr<SqlTransaction> tx = database_.BeginRead();
    const std::vector<SqlRow> rows =
        tx->Run("SELECT " + std::string(EntryColumns) + " FROM runs WHERE id = $1", {runId});
    return rows.empty() ? std::nullopt : std::optional(ReadEntry(rows[0]));
}

std::vector<RunSegment> RunStore::Segments(std::int64_t runId) {
    const std::unique_ptr<SqlTransaction> tx = database_.BeginRead(true);
    std::vector<RunSegment> segments;
    for (const SqlRow& row :
         tx->Run("SELECT s.id, s.script, s.ticks, s.pass_coins, s.end_coins, s.end_setting,"
                 " s.end_mode, s.games, s.received_ms, s.luck, s.percentile, st.id, st.run_id,"
                 " st.position, st.seed, st.coins, st.setting, st.mode, st.issued_ms, st.used"
                 " FROM run_segments s JOIN run_starts st ON st.id = s.start_id"
                 " WHERE s.run_id = $1 ORDER BY st.position",
                 {runId})) {
        RunSegment segment;
        segment.Id = Number(row.at(0));
        segment.Script = UnpackText(row.at(1)).value_or("");
        segment.Ticks = Number(row.at(2));
        segment.PassCoins = static_cast<std::int32_t>(Number(row.at(3)));
        segment.End = {static_cast<std::int32_t>(Number(row.at(4))),
                       static_cast<std::int32_t>(Number(row.at(5))),
                       static_cast<std::int32_t>(Number(row.at(6)))};
        segment.Games = Number(row.at(7));
        segment.ReceivedMs = Number(row.at(8));
        segment.Luck = row.at(9) == "done" ? LuckState::Done : LuckState::Pending;
        segment.Percentile = Fraction(row.at(10));
        segment.Start = ReadStart(SqlRow(row.begin() + 11, row.end()));
        segments.push_back(std::move(segment));
    }
    return segments;
}

std::vector<RunEntry> RunStore::WithStatus(RunStatus status) {
    const std::unique_ptr<SqlTransaction> tx = database_.BeginRead();
    std::vector<RunEntry> entries;
    for (const SqlRow& row :
         tx->Run("SELECT " + std::string(EntryColumns) + " FROM runs WHERE status = $1 ORDER BY id",
                 {std::string(StatusName(status))})) {
        entries.push_back(ReadEntry(row));
    }
    return entries;
}

bool RunStore::SetStatus(std::int64_t runId, RunStatus status, std::int64_t nowMs) {
    const std::unique_ptr<SqlTransaction> tx = database_.Begin();
    if (status == RunStatus::Shown) {
        // An approved run shows its best segment whatever the luck check said.
        const bool changed = !tx->Run(
                                    "UPDATE runs SET status = 'shown', updated_ms = $1,"
                                    " coins = (SELECT MAX(pass_coins) FROM run_segments s"
                                    "  WHERE s.run_id = runs.id),"
                                    " games = (SELECT SUM(games) FROM run_segments s"
                                    "  WHERE s.run_id = runs.id)"
                                    " WHERE id = $2 AND status = 'held' RETURNING id",
                                    {nowMs, runId})
                                  .empty();
        tx->Commit();
        return changed;
    }
    const bool changed = !tx->Run(
                                "UPDATE runs SET status = $1, updated_ms = $2 WHERE id = $3"
                                " AND status <> $1 RETURNING id",
                                {std::string(StatusName(status)), nowMs, runId})
                              .empty();
    tx->Commit();
    return changed;
}

}  // namespace pokoran::ranking
