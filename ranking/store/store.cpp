#include "ranking/store/store.h"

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
    if (rows.empty()) {
        written.Result = Outcome::Kept;
        written.Current = ReadEntry(tx->Run("SELECT " + std::string(Columns) +
                                                " FROM entries WHERE month = $1 AND name = $2",
                                            {month, submission.Name})
                                        .at(0));
    } else {
        written.Result = Number(rows[0].at(6)) == 0 ? Outcome::Added : Outcome::Improved;
        written.Current = ReadEntry(rows[0]);
        changes_->Record(*tx, {written.Current.Id, written.Current.Name});
    }
    tx->Commit();
    return written;
}

std::optional<Change> Store::Remove(std::int64_t id) {
    const std::unique_ptr<SqlTransaction> tx = database_->Begin();
    const std::vector<SqlRow> rows =
        tx->Run("DELETE FROM entries WHERE id = $1 RETURNING name", {id});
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

std::vector<Entry> Store::EntriesByIds(const std::vector<std::int64_t>& ids) {
    std::vector<Entry> entries;
    if (ids.empty()) {
        return entries;
    }
    std::string sql = "SELECT " + std::string(Columns) + " FROM entries WHERE id IN (";
    std::vector<SqlValue> parameters;
    for (std::size_t i = 0; i < ids.size(); ++i) {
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
    const std::unique_ptr<SqlTransaction> tx = database_->BeginRead(true);
    const std::int64_t last = changes_->Position(*tx);
    Standing standing;
    // Both in index order: no sort, no temporary files.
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
