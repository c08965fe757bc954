#include "ranking/store/store.h"

#include "ranking/core/visible_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pokoran::ranking {
namespace {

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
    return entry;
}

}  // namespace

Store::Store(std::unique_ptr<SqlDatabase> database, SchemaUse use)
    : database_(std::move(database)), changes_(MakeChangeFeed(*database_)) {
    if (use == SchemaUse::RequireCurrent) {
        RequireCurrentSchema(*database_);
    } else {
        MigrateSchema(*database_);
    }
}

int Store::Version() {
    return SchemaVersionOf(*database_);
}

Written Store::Submit(const Submission& submission, std::int64_t unixMs) {
    const std::string month = MonthOf(unixMs);
    const std::string key = NameSkeleton(submission.Name);
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    // One statement decides and says what it did: a new row has no improvements, an updated
    // one at least one, and a kept one returns nothing. Two servers entering one name at once
    // cannot both insert, and each learns its own outcome.
    const std::vector<SqlRow> rows = tx->Run(
        "INSERT INTO entries (month, name, coins, comment, created_ms, skeleton)"
        " VALUES ($1, $2, $3, $4, $5, $6)"
        " ON CONFLICT (month, skeleton) DO UPDATE SET coins = excluded.coins,"
        " comment = excluded.comment, created_ms = excluded.created_ms,"
        " improvements = entries.improvements + 1"
        " WHERE entries.coins < excluded.coins RETURNING " +
            std::string(Columns) + ", improvements",
        {month, submission.Name, std::int64_t{submission.Coins}, submission.Comment, unixMs, key});
    Written written;
    written.Key = key;
    if (rows.empty()) {
        written.Result = Outcome::Kept;
        written.Current = ReadEntry(tx->Run("SELECT " + std::string(Columns) +
                                                " FROM entries WHERE month = $1 AND skeleton = $2",
                                            {month, key})
                                        .at(0));
    } else {
        written.Result = Number(rows[0].at(6)) == 0 ? Outcome::Added : Outcome::Improved;
        written.Current = ReadEntry(rows[0]);
        changes_->Record(*tx, {written.Current.Id, key});
    }
    tx->Commit();
    return written;
}

std::optional<Change> Store::Remove(std::int64_t id) {
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    const std::vector<SqlRow> rows =
        tx->Run("DELETE FROM entries WHERE id = $1 RETURNING skeleton", {id});
    if (rows.empty()) {
        return std::nullopt;
    }
    changes_->Record(*tx, {id, rows[0].at(0)});
    tx->Commit();
    return Change{id, rows[0].at(0)};
}

std::vector<Entry> Store::AllEntries() {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    std::vector<Entry> entries;
    for (const SqlRow& row :
         tx->Run("SELECT " + std::string(Columns) + " FROM entries ORDER BY id")) {
        entries.push_back(ReadEntry(row));
    }
    return entries;
}

std::vector<Standing> Store::StandingsOf(const std::string& key) {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead();
    std::vector<Standing> standings;
    for (const SqlRow& row :
         tx->Run("SELECT id, month, coins, created_ms, name, comment FROM entries"
                 " WHERE skeleton = $1",
                 {key})) {
        standings.push_back({Number(row.at(0)), row.at(1),
                             static_cast<std::int32_t>(Number(row.at(2))), Number(row.at(3)),
                             row.at(4), row.at(5)});
    }
    return standings;
}

std::map<std::string, std::vector<Standing>> Store::StandingsOf(
    const std::vector<std::string>& names) {
    std::map<std::string, std::vector<Standing>> standings;
    if (names.empty()) {
        return standings;
    }
    std::string sql =
        "SELECT skeleton, id, month, coins, created_ms, name, comment FROM entries"
        " WHERE skeleton IN (";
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
                                        Number(row.at(4)), row.at(5), row.at(6)});
    }
    return standings;
}

std::int64_t Store::Scan(
    const std::function<void(const Standing&)>& byMonth,
    const std::function<void(std::int64_t id, const EntryTextsView& texts)>& textsOf) {
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead(true);
    const std::int64_t last = changes_->Position(*tx);
    Standing standing;
    // In the board index's order: no sort, no temporary files.
    tx->Stream(
        "SELECT id, month, coins, created_ms FROM entries"
        " ORDER BY month, coins DESC, created_ms, id",
        [&](const SqlRowView& row) {
            standing.Id = row.Int(0);
            const std::string_view month = row.Text(1);
            if (month != standing.Month) {
                standing.Month = month;
            }
            standing.Coins = static_cast<std::int32_t>(row.Int(2));
            standing.CreatedMs = row.Int(3);
            byMonth(standing);
        });
    // The texts in the table's own order, read straight through.
    tx->Stream("SELECT id, skeleton, name, comment FROM entries", [&](const SqlRowView& row) {
        textsOf(row.Int(0), {row.Text(1), row.Text(2), row.Text(3)});
    });
    tx->Commit();
    return last;
}

std::unique_ptr<Store> OpenExistingStore(const std::string& address, SqlOptions options) {
    options.MustExist = true;
    std::unique_ptr<SqlDatabase> database = OpenSqlDatabase(address, options);
    try {
        return std::make_unique<Store>(std::move(database), SchemaUse::RequireCurrent);
    } catch (const std::exception& error) {
        throw std::runtime_error(ShownAddress(address) + ": " + error.what());
    }
}

}  // namespace pokoran::ranking
