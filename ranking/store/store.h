#pragma once
// The rankings in the database: one entry per name and month holding the name's best coins.
// Every write also leaves word of what changed in the change feed (change_feed.h), so that
// every server keeps its boards in memory current (leaderboard.h).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ranking/core/entry.h"
#include "ranking/core/rules.h"
#include "ranking/core/text_arena.h"
#include "ranking/store/change_feed.h"
#include "ranking/store/schema.h"
#include "ranking/store/sql_database.h"

namespace pokoran::ranking {

struct Written {
    Outcome Result = Outcome::Added;
    Entry Current;    // the name's entry for the month after the submission
    std::string Key;  // the name's skeleton
};

enum class SchemaUse {
    CreateOrMigrate,  // the server: brings any database to SchemaVersion
    RequireCurrent,   // moderation: a ranking database at SchemaVersion, left as it is
};

class Store {
  public:
    // Throws std::runtime_error for a database written by a newer version, and with
    // RequireCurrent for one without the schema or with an older one.
    explicit Store(std::unique_ptr<SqlDatabase> database,
                   SchemaUse use = SchemaUse::CreateOrMigrate);

    // Enters `submission` at `unixMs` in that moment's month. Kept when the name already holds
    // as many coins or more this month. The word comes from what the statement did, so that
    // racing submissions of one name each get their own.
    Written Submit(const Submission& submission, std::int64_t unixMs);
    // The removed entry's change; none when there was no such entry.
    std::optional<Change> Remove(std::int64_t id);
    std::vector<Entry> AllEntries();  // by id, unranked

    // Reads, on connections that never wait for writes.
    // The entries of the name whose skeleton is `key` (a Change's).
    std::vector<Standing> StandingsOf(const std::string& key);
    // The same for several names in one query, by key.
    std::map<std::string, std::vector<Standing>> StandingsOf(const std::vector<std::string>& keys);

    // Every entry, in one snapshot: each month's board in listing order (its texts aside),
    // then every entry's texts in no order. Returns where the snapshot stands in the change
    // feed.
    std::int64_t Scan(
        const std::function<void(const Standing&)>& byMonth,
        const std::function<void(std::int64_t id, const EntryTextsView& texts)>& textsOf);
    ChangeFeed& Changes() { return *changes_; }

    int Version();
    SqlDatabase& Database() { return *database_; }

  private:
    std::unique_ptr<SqlDatabase> database_;
    std::unique_ptr<ChangeFeed> changes_;
};

// The existing ranking database at `address`, for moderation: nothing is created or
// migrated. Throws std::runtime_error naming the address (its password hidden) when there is
// none, it cannot be reached, or it is not at SchemaVersion.
std::unique_ptr<Store> OpenExistingStore(const std::string& address, SqlOptions options);

}  // namespace pokoran::ranking
