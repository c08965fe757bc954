#include "ranking/store.h"

#include <stdexcept>

namespace pokoran::ranking {
namespace {

struct Migration {
    const char* Sqlite;
    const char* Postgres;
};

// Migration n brings the schema from version n to n + 1; append, never edit.
const Migration Migrations[] = {
    {"CREATE TABLE entries ("
     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
     " month TEXT NOT NULL, name TEXT NOT NULL, coins INTEGER NOT NULL,"
     " comment TEXT NOT NULL, created_ms INTEGER NOT NULL, UNIQUE (month, name));"
     "CREATE INDEX entries_board ON entries (month, coins DESC, created_ms, id);"
     "CREATE INDEX entries_name ON entries (name, coins DESC)",
     "CREATE TABLE entries ("
     " id BIGSERIAL PRIMARY KEY,"
     " month TEXT NOT NULL, name TEXT NOT NULL, coins BIGINT NOT NULL,"
     " comment TEXT NOT NULL, created_ms BIGINT NOT NULL, UNIQUE (month, name));"
     "CREATE INDEX entries_board ON entries (month, coins DESC, created_ms, id);"
     "CREATE INDEX entries_name ON entries (name, coins DESC)"},
};
static_assert(std::size(Migrations) == SchemaVersion);

constexpr std::string_view Columns = "id, month, name, coins, comment, created_ms";

std::int64_t Number(const std::string& text) {
    return std::stoll(text);
}

Entry ReadEntry(const SqlRow& row) {
    Entry entry;
    entry.Id = Number(row.at(0));
    entry.Month = row.at(1);
    entry.Name = row.at(2);
    entry.Coins = static_cast<std::int32_t>(Number(row.at(3)));
    entry.Comment = row.at(4);
    entry.CreatedMs = Number(row.at(5));
    if (row.size() > 6) {
        entry.Rank = Number(row.at(6));
    }
    return entry;
}

// The multi-statement migration text, one statement at a time (bound-parameter APIs run one).
std::vector<std::string> Statements(std::string_view text) {
    std::vector<std::string> statements;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        statements.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return statements;
}

}  // namespace

Store::Store(std::unique_ptr<SqlDatabase> database) : database_(std::move(database)) {
    const std::unique_ptr<SqlTransaction> tx = database_->Begin(true);
    tx->Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    const std::vector<SqlRow> rows = tx->Run("SELECT version FROM schema_version");
    int version = rows.empty() ? 0 : static_cast<int>(Number(rows[0][0]));
    if (rows.empty()) {
        tx->Run("INSERT INTO schema_version (version) VALUES (0)");
    }
    if (version > SchemaVersion) {
        throw std::runtime_error("the ranking database has schema version " +
                                 std::to_string(version) + ", newer than this server's " +
                                 std::to_string(SchemaVersion));
    }
    for (; version < SchemaVersion; ++version) {
        const Migration& step = Migrations[version];
        for (const std::string& statement :
             Statements(database_->IsPostgres() ? step.Postgres : step.Sqlite)) {
            tx->Run(statement);
        }
        tx->Run("UPDATE schema_version SET version = $1", {std::int64_t{version + 1}});
    }
    tx->Commit();
}

int Store::Version() {
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    return static_cast<int>(Number(tx->Run("SELECT version FROM schema_version").at(0).at(0)));
}

SubmitResult Store::Submit(const Submission& submission, std::int64_t unixMs) {
    const std::string month = MonthOf(unixMs);
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    const bool known = !tx->Run("SELECT coins FROM entries WHERE month = $1 AND name = $2",
                                {month, submission.Name})
                            .empty();
    // One statement, so two servers entering the same name at once cannot both insert.
    const bool written =
        !tx->Run(
               "INSERT INTO entries (month, name, coins, comment, created_ms)"
               " VALUES ($1, $2, $3, $4, $5)"
               " ON CONFLICT (month, name) DO UPDATE SET coins = excluded.coins,"
               " comment = excluded.comment, created_ms = excluded.created_ms"
               " WHERE entries.coins < excluded.coins RETURNING id",
               {month, submission.Name, std::int64_t{submission.Coins}, submission.Comment, unixMs})
             .empty();
    SubmitResult result;
    result.Result = !written ? Outcome::Kept : known ? Outcome::Improved : Outcome::Added;
    const std::string query = "SELECT " + std::string(Columns) +
                              ", (SELECT COUNT(*) + 1 FROM entries b WHERE b.month = e.month"
                              " AND b.coins > e.coins),"
                              " (SELECT COUNT(*) FROM entries b WHERE b.month = e.month"
                              " AND (b.coins > e.coins OR (b.coins = e.coins AND"
                              " (b.created_ms < e.created_ms OR (b.created_ms = e.created_ms"
                              " AND b.id < e.id)))))"
                              " FROM entries e WHERE month = $1 AND name = $2";
    const SqlRow row = tx->Run(query, {month, submission.Name}).at(0);
    result.Current = ReadEntry(row);
    result.Position = Number(row.at(7));
    tx->Commit();
    return result;
}

BoardPage Store::Board(std::string_view month, std::int64_t offset, std::int64_t limit) {
    BoardPage page;
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    std::vector<SqlRow> rows;
    if (month == AllTime) {
        // Each name's best entry; equal coins of one name keep the earlier entry.
        rows = tx->Run("WITH best AS (SELECT " + std::string(Columns) +
                           ", ROW_NUMBER() OVER (PARTITION BY name"
                           " ORDER BY coins DESC, created_ms, id) AS n FROM entries)"
                           " SELECT " +
                           std::string(Columns) +
                           ", RANK() OVER (ORDER BY coins DESC) FROM best WHERE n = 1"
                           " ORDER BY coins DESC, created_ms, id LIMIT $1 OFFSET $2",
                       {limit, offset});
        page.Total = Number(tx->Run("SELECT COUNT(DISTINCT name) FROM entries").at(0).at(0));
    } else {
        const std::string key(month);
        rows = tx->Run("SELECT " + std::string(Columns) +
                           ", RANK() OVER (ORDER BY coins DESC) FROM entries WHERE month = $1"
                           " ORDER BY coins DESC, created_ms, id LIMIT $2 OFFSET $3",
                       {key, limit, offset});
        page.Total =
            Number(tx->Run("SELECT COUNT(*) FROM entries WHERE month = $1", {key}).at(0).at(0));
    }
    for (const SqlRow& row : rows) {
        page.Entries.push_back(ReadEntry(row));
    }
    return page;
}

std::optional<Entry> Store::Player(const std::string& name, std::string_view month) {
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    std::vector<SqlRow> rows;
    if (month == AllTime) {
        rows = tx->Run("SELECT " + std::string(Columns) +
                           ", (SELECT COUNT(DISTINCT name) + 1 FROM entries b"
                           " WHERE b.coins > e.coins) FROM entries e WHERE name = $1"
                           " ORDER BY coins DESC, created_ms, id LIMIT 1",
                       {name});
    } else {
        rows = tx->Run("SELECT " + std::string(Columns) +
                           ", (SELECT COUNT(*) + 1 FROM entries b WHERE b.month = e.month"
                           " AND b.coins > e.coins) FROM entries e"
                           " WHERE month = $1 AND name = $2",
                       {std::string(month), name});
    }
    if (rows.empty()) {
        return std::nullopt;
    }
    return ReadEntry(rows[0]);
}

std::vector<std::string> Store::Months() {
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    std::vector<std::string> months;
    for (const SqlRow& row : tx->Run("SELECT DISTINCT month FROM entries ORDER BY month DESC")) {
        months.push_back(row.at(0));
    }
    return months;
}

std::vector<Entry> Store::AllEntries() {
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    std::vector<Entry> entries;
    for (const SqlRow& row :
         tx->Run("SELECT " + std::string(Columns) + " FROM entries ORDER BY id")) {
        entries.push_back(ReadEntry(row));
    }
    return entries;
}

bool Store::Remove(std::int64_t id) {
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    const bool removed = !tx->Run("DELETE FROM entries WHERE id = $1 RETURNING id", {id}).empty();
    tx->Commit();
    return removed;
}

}  // namespace pokoran::ranking
