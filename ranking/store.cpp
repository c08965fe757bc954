/*
 * Keeps ranking entries in SQLite or PostgreSQL and leaves word of each added, improved or removed
 * one. Constructing a Store either migrates the schema or insists on the current one; the other
 * methods rely on the tables that this ensures. Each call opens its own transaction on the shared
 * database object, and a writing method passes that transaction to Record, so that the entry and
 * the word of it commit together. Servers then follow the changes by number on SQLite or by
 * notification on PostgreSQL, after loading a starting state with Scan. TakeSubmission stands
 * apart, keeping token counts in a table that exists on PostgreSQL only.
 */
#include "ranking/store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pokoran::ranking {
namespace {

// One schema step in both dialects. The two texts have to leave tables and columns that the shared
// queries below can use alike; the constructor runs just one of them, chosen by IsPostgres.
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
    // The count of improvements tells an insert from an update in the statement's own
    // answer; each name's entries in listing order for the all-time board; word of changes for
    // the other servers (SQLite a table, PostgreSQL notifications) and the submission limit
    // shared by servers on PostgreSQL.
    {"ALTER TABLE entries ADD COLUMN improvements INTEGER NOT NULL DEFAULT 0;"
     "DROP INDEX entries_name;"
     "CREATE INDEX entries_name ON entries (name, coins DESC, created_ms, id);"
     "CREATE TABLE changes (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
     " entry_id INTEGER NOT NULL, name TEXT NOT NULL)",
     "ALTER TABLE entries ADD COLUMN improvements INTEGER NOT NULL DEFAULT 0;"
     "DROP INDEX entries_name;"
     "CREATE INDEX entries_name ON entries (name, coins DESC, created_ms, id);"
     "CREATE TABLE submission_limits (client TEXT PRIMARY KEY,"
     " tokens DOUBLE PRECISION NOT NULL, updated_ms BIGINT NOT NULL)"},
};
// The constructor indexes Migrations by every version below SchemaVersion, so raising the constant
// without appending a step would read past the array. This stops the build instead.
static_assert(std::size(Migrations) == SchemaVersion);

// ReadEntry takes these by position, so the order here and its indexes 0 to 5 change together.
// Submit appends one more column, which lands at index 6.
constexpr std::string_view Columns = "id, month, name, coins, comment, created_ms";
// Change rows kept for servers that fall behind; one further behind reloads everything.
constexpr std::int64_t KeptChanges = 100000;

// Throws std::invalid_argument for text that does not start with a number and std::out_of_range
// for one too large. Neither is a std::runtime_error, so a handler for that type alone does not
// catch them.
std::int64_t Number(const std::string& text) {
    return std::stoll(text);
}

// Expects a row selected with Columns. Rank keeps its 0, since a row by itself does not tell its
// place on a board.
Entry ReadEntry(const SqlRow& row) {
    Entry entry;
    entry.Id = Number(row.at(0));
    entry.Month = row.at(1);
    entry.Name = row.at(2);
    entry.Coins = static_cast<std::int32_t>(Number(row.at(3)));
    entry.Comment = row.at(4);
    entry.CreatedMs = Number(row.at(5));
    return entry;
}

// The multi-statement migration text, one statement at a time (bound-parameter APIs run one).
std::vector<std::string> Statements(std::string_view text) {
    std::vector<std::string> statements;
    // Splits at every semicolon without regard to quotes, so a migration must not hold one inside
    // a literal. For "A;B" the first end is 1 and the next start 2; the second search finds
    // nothing, end becomes the length 3, and start 4 ends the loop. A final semicolon adds no
    // empty statement.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        statements.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return statements;
}

}  // namespace

Store::Store(std::unique_ptr<SqlDatabase> database, SchemaUse use)
    : database_(std::move(database)) {
    // This path only reads, so a moderation command cannot alter a database it was merely pointed
    // at.
    if (use == SchemaUse::RequireCurrent) {
        RequireCurrentSchema();
        return;
    }
    // A database already at this version needs no write lock, so that a server starting
    // beside a busy one does not queue behind it just to look.
    try {
        // Any other version, older or newer, goes on to the transaction below, which decides what
        // to do about it.
        if (Version() == SchemaVersion) {
            return;
        }
    } catch (const std::exception&) {
        // no schema yet: made below
    }
    const std::unique_ptr<SqlTransaction> tx = database_->Begin(true);
    tx->Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    // The version is read again inside this transaction, because another server may have migrated
    // the database since the look above.
    const std::vector<SqlRow> rows = tx->Run("SELECT version FROM schema_version");
    int version = rows.empty() ? 0 : static_cast<int>(Number(rows[0][0]));
    // A table just created has no row. It counts as version 0, and the row is needed because the
    // UPDATE after each step changes an existing one.
    if (rows.empty()) {
        tx->Run("INSERT INTO schema_version (version) VALUES (0)");
    }
    // Without this check a newer database would skip the loop below and be used with queries that
    // may not fit its tables.
    if (version > SchemaVersion) {
        throw std::runtime_error("the ranking database has schema version " +
                                 std::to_string(version) + ", newer than this server's " +
                                 std::to_string(SchemaVersion));
    }
    // A new database starts at 0: Migrations[0] runs and the version becomes 1, then Migrations[1]
    // runs and it becomes 2, which ends the loop. A database at version 1 runs only the second
    // step.
    for (; version < SchemaVersion; ++version) {
        const Migration& step = Migrations[version];
        for (const std::string& statement :
             Statements(database_->IsPostgres() ? step.Postgres : step.Sqlite)) {
            tx->Run(statement);
        }
        tx->Run("UPDATE schema_version SET version = $1", {std::int64_t{version + 1}});
    }
    // Both databases can roll back schema changes, so the steps and the version number take effect
    // together. A statement that throws leaves before this line, and no half-made version is
    // recorded.
    tx->Commit();
}

// Checks from the outside in: can the database be queried, has it the version table, does that
// hold one number, and is it the right one. Each failure gets its own message for the person
// running the command.
void Store::RequireCurrentSchema() {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    std::vector<SqlRow> rows;
    try {
        // Asking the catalog avoids an error for a missing table. In PostgreSQL to_regclass gives
        // NULL for an unknown name and count skips NULL, so both dialects answer "1" when the
        // table is there and "0" when not.
        rows =
            tx->Run(database_->IsPostgres() ? "SELECT count(to_regclass('schema_version'))"
                                            : "SELECT count(*) FROM sqlite_master"
                                              " WHERE type = 'table' AND name = 'schema_version'");
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("not a ranking database (") + error.what() + ")");
    }
    if (rows.at(0).at(0) != "1") {
        throw std::runtime_error("not a ranking database (no schema_version table)");
    }
    rows = tx->Run("SELECT version FROM schema_version");
    // Stays -1 when there is no usable version: no row, several rows, or text that is not wholly a
    // number. A negative number in the table ends in the same refusal.
    int version = -1;
    if (rows.size() == 1) {
        const std::string& text = rows[0].at(0);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
        // from_chars stops at the first character that is no digit: "2x" gives 2 with `end` at the
        // x. Comparing `end` with the end of the text refuses that too.
        if (error != std::errc() || end != text.data() + text.size()) {
            version = -1;
        }
    }
    if (version < 0) {
        throw std::runtime_error("not a ranking database (no single schema version)");
    }
    if (version > SchemaVersion) {
        throw std::runtime_error("schema version " + std::to_string(version) +
                                 " is newer than this program's " + std::to_string(SchemaVersion) +
                                 ": use a newer pokoran-ranking");
    }
    if (version < SchemaVersion) {
        throw std::runtime_error("schema version " + std::to_string(version) +
                                 " is older than this program's " + std::to_string(SchemaVersion) +
                                 ": run pokoran-ranking serve on it once to upgrade it");
    }
}

// Throws when the table has no row, through at(0). The constructor counts on an exception here to
// mean that the schema has yet to be made.
int Store::Version() {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    return static_cast<int>(Number(tx->Run("SELECT version FROM schema_version").at(0).at(0)));
}

// Call it with the transaction that wrote the entry. In another one, a server could hear of a
// change that was rolled back, or miss one that was committed.
void Store::Record(SqlTransaction& tx, std::int64_t entryId, const std::string& name) {
    if (database_->IsPostgres()) {
        // Delivered to every listening server when, and only if, the transaction commits.
        tx.Run("SELECT pg_notify($1, $2)",
               {std::string(ChangeChannel), std::to_string(entryId) + " " + name});
        return;
    }
    const std::int64_t seq =
        Number(tx.Run("INSERT INTO changes (entry_id, name) VALUES ($1, $2) RETURNING seq",
                      {entryId, name})
                   .at(0)
                   .at(0));
    // Pruning on every thousandth number spares the other writes the cost. At seq 250000 the rows
    // up to 150000 go and 100000 stay; the table then grows by at most 999 before the next
    // pruning. Below 100000 the bound is negative and nothing is deleted. AUTOINCREMENT does not
    // reuse numbers, so a reader's position keeps its meaning.
    if (seq % 1000 == 0) {
        tx.Run("DELETE FROM changes WHERE seq <= $1", {seq - KeptChanges});
    }
}

// If a name holds 40 coins this month, a submission of 40 fails the WHERE and is Kept, while 50
// replaces coins, comment and time in the same row, so the entry keeps its id. The time moves with
// the coins because boards list equal coins by who had them first.
Written Store::Submit(const Submission& submission, std::int64_t unixMs) {
    // Taken from the same moment that is stored as created_ms, so an entry's month and time cannot
    // disagree.
    const std::string month = MonthOf(unixMs);
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    // One statement decides and says what it did: a new row has no improvements, an updated
    // one at least one, and a kept one returns nothing. Two servers entering one name at once
    // cannot both insert, and each learns its own outcome.
    const std::vector<SqlRow> rows = tx->Run(
        "INSERT INTO entries (month, name, coins, comment, created_ms) VALUES ($1, $2, $3, $4, $5)"
        " ON CONFLICT (month, name) DO UPDATE SET coins = excluded.coins,"
        " comment = excluded.comment, created_ms = excluded.created_ms,"
        " improvements = entries.improvements + 1"
        " WHERE entries.coins < excluded.coins RETURNING " +
            std::string(Columns) + ", improvements",
        {month, submission.Name, std::int64_t{submission.Coins}, submission.Comment, unixMs});
    Written written;
    // No row means that the name's entry exists with enough coins, so it is read for the answer.
    // The read shares the transaction with the refused update, and nothing is recorded as nothing
    // changed.
    if (rows.empty()) {
        written.Result = Outcome::Kept;
        written.Current = ReadEntry(tx->Run("SELECT " + std::string(Columns) +
                                                " FROM entries WHERE month = $1 AND name = $2",
                                            {month, submission.Name})
                                        .at(0));
    } else {
        // Index 6 is improvements, which follows the six of Columns. A new row has the default 0;
        // the update adds 1 to the old count, so an improved one has 1 or more.
        written.Result = Number(rows[0].at(6)) == 0 ? Outcome::Added : Outcome::Improved;
        written.Current = ReadEntry(rows[0]);
        Record(*tx, written.Current.Id, written.Current.Name);
    }
    tx->Commit();
    return written;
}

// RETURNING hands back the name along with the deletion. Record needs it, and after the deletion
// it could no longer be looked up.
std::optional<Change> Store::Remove(std::int64_t id) {
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    const std::vector<SqlRow> rows =
        tx->Run("DELETE FROM entries WHERE id = $1 RETURNING name", {id});
    // Leaves without Commit or Record: no row was touched, so there is nothing to keep or to tell.
    if (rows.empty()) {
        return std::nullopt;
    }
    Record(*tx, id, rows[0].at(0));
    tx->Commit();
    return Change{id, rows[0].at(0)};
}

// Holds the whole table in memory at once; Scan passes rows on one by one instead.
std::vector<Entry> Store::AllEntries() {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    std::vector<Entry> entries;
    for (const SqlRow& row :
         tx->Run("SELECT " + std::string(Columns) + " FROM entries ORDER BY id")) {
        entries.push_back(ReadEntry(row));
    }
    return entries;
}

// Rows come in no set order, an id without an entry is left out, and an id given twice yields one
// row. Match the results by Id, not by position in `ids`.
std::vector<Entry> Store::EntriesByIds(const std::vector<std::int64_t>& ids) {
    std::vector<Entry> entries;
    // PostgreSQL refuses an empty IN list, so the query is not built for no ids.
    if (ids.empty()) {
        return entries;
    }
    std::string sql = "SELECT " + std::string(Columns) + " FROM entries WHERE id IN (";
    std::vector<SqlValue> parameters;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Three ids give "$1, $2, $3": numbers start at 1 and follow the order of `parameters`.
        // Every id takes one parameter, and both databases cap how many a statement may have.
        sql += (i > 0 ? ", $" : "$") + std::to_string(i + 1);
        parameters.emplace_back(ids[i]);
    }
    sql += ")";
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    for (const SqlRow& row : tx->Run(sql, parameters)) {
        entries.push_back(ReadEntry(row));
    }
    return entries;
}

// The table is UNIQUE on month and name, so at most one row comes back.
std::optional<Entry> Store::Find(std::string_view month, const std::string& name) {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    const std::vector<SqlRow> rows =
        tx->Run("SELECT " + std::string(Columns) + " FROM entries WHERE month = $1 AND name = $2",
                {std::string(month), name});
    if (rows.empty()) {
        return std::nullopt;
    }
    return ReadEntry(rows[0]);
}

// Of equal coins the earliest entry wins, then the lowest id, as in Scan's listing by name. The
// index entries_name has this very order, so the database can take the first row without sorting.
std::optional<Entry> Store::Best(const std::string& name) {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    const std::vector<SqlRow> rows = tx->Run("SELECT " + std::string(Columns) +
                                                 " FROM entries WHERE name = $1"
                                                 " ORDER BY coins DESC, created_ms, id LIMIT 1",
                                             {name});
    if (rows.empty()) {
        return std::nullopt;
    }
    return ReadEntry(rows[0]);
}

// The standings come in no set order; a caller that needs the best one has to compare them.
std::vector<Standing> Store::StandingsOf(const std::string& name) {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    std::vector<Standing> standings;
    for (const SqlRow& row :
         tx->Run("SELECT id, month, coins, created_ms FROM entries WHERE name = $1", {name})) {
        standings.push_back({Number(row.at(0)), row.at(1),
                             static_cast<std::int32_t>(Number(row.at(2))), Number(row.at(3))});
    }
    return standings;
}

// Every name asked for gets a key, with an empty list if it has no entries, so a caller can tell
// that its last entry is gone. A name given twice shares one key, and its rows are not doubled.
std::map<std::string, std::vector<Standing>> Store::StandingsOf(
    const std::vector<std::string>& names) {
    std::map<std::string, std::vector<Standing>> standings;
    if (names.empty()) {
        return standings;
    }
    std::string sql = "SELECT name, id, month, coins, created_ms FROM entries WHERE name IN (";
    std::vector<SqlValue> parameters;
    for (std::size_t i = 0; i < names.size(); ++i) {
        sql += (i > 0 ? ", $" : "$") + std::to_string(i + 1);
        parameters.emplace_back(names[i]);
        standings[names[i]];  // a name with no entry left has none
    }
    sql += ")";
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    for (const SqlRow& row : tx->Run(sql, parameters)) {
        standings[row.at(0)].push_back({Number(row.at(1)), row.at(2),
                                        static_cast<std::int32_t>(Number(row.at(3))),
                                        Number(row.at(4))});
    }
    return standings;
}

std::int64_t Store::Scan(
    const std::function<void(const Standing&)>& byMonth,
    const std::function<void(std::string_view name, const Standing&)>& byName) {
    // The change number and both passes must see the same state. Otherwise a change could be in
    // one board but not in the other, or be covered by the returned number without being in the
    // rows.
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead(true);
    std::int64_t last = 0;
    if (!database_->IsPostgres()) {
        // MAX over an empty table is NULL, which COALESCE turns into 0, the position before the
        // first change. On PostgreSQL `last` stays 0, as there are no numbered changes.
        last = Number(tx->Run("SELECT COALESCE(MAX(seq), 0) FROM changes").at(0).at(0));
    }
    // One object serves every row of both passes, so a callback that keeps a standing has to copy
    // it.
    Standing standing;
    // Both in index order: no sort, no temporary files.
    tx->Stream(
        "SELECT id, month, coins, created_ms FROM entries"
        " ORDER BY month, coins DESC, created_ms, id",
        [&](const SqlRowView& row) {
            standing.Id = row.Int(0);
            const std::string_view month = row.Text(1);
            // Rows arrive grouped by month, so the string is assigned once for each month rather
            // than for each row.
            if (month != standing.Month) {
                standing.Month = month;
            }
            standing.Coins = static_cast<std::int32_t>(row.Int(2));
            standing.CreatedMs = row.Int(3);
            byMonth(standing);
        });
    // The second query does not select the month. Clearing it keeps the last month of the first
    // pass from showing up in every standing given to byName.
    standing.Month.clear();
    tx->Stream(
        "SELECT id, name, coins, created_ms FROM entries"
        " ORDER BY name, coins DESC, created_ms, id",
        [&](const SqlRowView& row) {
            standing.Id = row.Int(0);
            standing.Coins = static_cast<std::int32_t>(row.Int(2));
            standing.CreatedMs = row.Int(3);
            byName(row.Text(1), standing);
        });
    tx->Commit();
    return last;
}

// Returns at most 10000 changes, so a reader far behind calls again with the last number it got.
// With `after` 5 and a first row 8, `gap` is true if 8 is also the lowest number left, as 6 and 7
// were pruned; if row 3 is still there, it is false. `gap` is overwritten on each call and is
// false when nothing was read.
std::vector<std::pair<std::int64_t, Change>> Store::ChangesSince(std::int64_t after, bool& gap) {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    std::vector<std::pair<std::int64_t, Change>> changes;
    for (const SqlRow& row :
         tx->Run("SELECT seq, entry_id, name FROM changes WHERE seq > $1 ORDER BY seq LIMIT 10000",
                 {after})) {
        changes.push_back({Number(row.at(0)), Change{Number(row.at(1)), row.at(2)}});
    }
    // Numbers follow one another (one writer at a time); a missing one is a gap only when
    // pruning took it, that is when nothing older than the first one read is left.
    gap = !changes.empty() && changes.front().first > after + 1 &&
          Number(tx->Run("SELECT MIN(seq) FROM changes").at(0).at(0)) >= changes.front().first;
    return changes;
}

std::unique_ptr<SqlListener> Store::ListenForChanges() {
    return database_->Listen(ChangeChannel);
}

// Splits at the first space only, so "17 Ann Lee" gives id 17 and name "Ann Lee". The number has
// to reach that space: "17x Ann" is refused because parsing stops at the x.
std::optional<Change> Store::ParseNotification(std::string_view payload) {
    const std::size_t space = payload.find(' ');
    Change change;
    if (space == std::string_view::npos ||
        std::from_chars(payload.data(), payload.data() + space, change.EntryId).ptr !=
            payload.data() + space) {
        return std::nullopt;
    }
    change.Name = payload.substr(space + 1);
    return change;
}

// With `perMinute` 6 and `burst` 3, a first submission leaves 2 tokens. At 0 tokens, 5 seconds
// later 5000 * 6 / 60000 = 0.5 is back, which is less than 1, so the submission is refused with a
// wait of 0.5 * 60 / 6 = 5 seconds. LEAST caps the refill at `burst`, and GREATEST keeps a server
// whose clock is behind from draining the bucket.
std::optional<int> Store::TakeSubmission(const std::string& client, std::int64_t nowMs,
                                         int perMinute, int burst) {
    if (!database_->IsPostgres()) {
        throw std::logic_error("submission limits are counted in PostgreSQL only");
    }
    // A bucket of `burst` tokens refilled at `perMinute`, taken from in one statement.
    const std::string refilled =
        "LEAST($2::double precision, l.tokens + GREATEST(0, $3::bigint - l.updated_ms)"
        " * $4::double precision / 60000.0)";
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    const std::vector<SqlValue> parameters = {client, std::int64_t{burst}, nowMs,
                                              std::int64_t{perMinute}};
    // A row comes back only if a token was taken, by the insert or by the update. Test and taking
    // are one statement, so two servers cannot both take the last token.
    const bool taken = !tx->Run(
                              "INSERT INTO submission_limits AS l (client, tokens, updated_ms)"
                              " VALUES ($1, $2::double precision - 1, $3::bigint)"
                              " ON CONFLICT (client) DO UPDATE SET tokens = " +
                                  refilled + " - 1, updated_ms = $3::bigint WHERE " + refilled +
                                  " >= 1 RETURNING tokens",
                              parameters)
                            .empty();
    std::optional<int> wait;
    if (!taken) {
        // Works out the same refill for the same `nowMs`, as the refused update stored nothing.
        // The expression names the table l, so both statements have to give it that alias.
        const double tokens =
            std::stod(tx->Run("SELECT " + refilled + " FROM submission_limits l WHERE client = $1",
                              parameters)
                          .at(0)
                          .at(0));
        wait = std::max(1, static_cast<int>(std::ceil((1 - tokens) * 60 / perMinute)));
    } else if (nowMs % 64 == 0) {
        // Buckets full again hold nothing worth keeping.
        tx->Run("DELETE FROM submission_limits WHERE updated_ms < $1",
                {nowMs - std::int64_t{burst} * 60000 / std::max(1, perMinute) - 1000});
    }
    tx->Commit();
    return wait;
}

std::unique_ptr<Store> OpenExistingStore(const std::string& address, SqlOptions options) {
    // Set whatever the caller passed, so that a mistyped address does not create an empty
    // database.
    options.MustExist = true;
    std::unique_ptr<SqlDatabase> database = OpenSqlDatabase(address, options);
    try {
        return std::make_unique<Store>(std::move(database), SchemaUse::RequireCurrent);
    } catch (const std::exception& error) {
        // Puts the address before the schema check's message, which does not say which database it
        // means. ShownAddress is used because the address itself may hold a password.
        throw std::runtime_error(ShownAddress(address) + ": " + error.what());
    }
}

}  // namespace pokoran::ranking
