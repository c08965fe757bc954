#pragma once
// The rankings in the database: one entry per name and month holding the name's best coins.
// Every write also leaves word of what changed (a row in `changes` on SQLite, a notification
// on PostgreSQL), so that every server keeps its boards in memory current (leaderboard.h).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ranking/rules.h"
#include "ranking/sql_database.h"

namespace pokoran::ranking {

inline constexpr int SchemaVersion = 2;
inline constexpr std::string_view AllTime = "all";
inline constexpr const char* ChangeChannel = "pokoran_ranking";

struct Entry {
    std::int64_t Id = 0;
    std::string Month;  // "YYYY-MM", UTC
    std::string Name;
    std::int32_t Coins = 0;
    std::string Comment;
    std::int64_t CreatedMs = 0;  // when these coins were entered
    std::int64_t Rank = 0;       // on the board it was read from; 0 where no board applies
};

enum class Outcome { Added, Improved, Kept };

struct Written {
    Outcome Result = Outcome::Added;
    Entry Current;  // the name's entry for the month after the submission
};

// An entry whose row was written or removed; its name's other entries may rank differently.
struct Change {
    std::int64_t EntryId = 0;
    std::string Name;
};

// Where an entry stands, as the boards in memory need it.
struct Standing {
    std::int64_t Id = 0;
    std::string Month;
    std::int32_t Coins = 0;
    std::int64_t CreatedMs = 0;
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
    std::vector<Entry> EntriesByIds(const std::vector<std::int64_t>& ids);
    std::optional<Entry> Find(std::string_view month, const std::string& name);
    std::optional<Entry> Best(const std::string& name);  // over all months
    std::vector<Standing> StandingsOf(const std::string& name);
    // The same for several names in one query, by name.
    std::map<std::string, std::vector<Standing>> StandingsOf(const std::vector<std::string>& names);

    // Every entry, in one snapshot: each month's board in listing order, then each name's
    // entries by name, best first. Returns the last change the snapshot holds (SQLite).
    std::int64_t Scan(const std::function<void(const Standing&)>& byMonth,
                      const std::function<void(std::string_view name, const Standing&)>& byName);
    // Changes after `after` (SQLite), oldest first, with their numbers; `gap` is set when some
    // were pruned before they were read.
    std::vector<std::pair<std::int64_t, Change>> ChangesSince(std::int64_t after, bool& gap);
    // Notifications of changes (PostgreSQL); none on SQLite.
    std::unique_ptr<SqlListener> ListenForChanges();
    static std::optional<Change> ParseNotification(std::string_view payload);

    // A submission for `client` under a limit of `perMinute` with bursts of `burst`, counted in
    // the database so that servers sharing it share the limit; the seconds to wait when none
    // is left.
    std::optional<int> TakeSubmission(const std::string& client, std::int64_t nowMs, int perMinute,
                                      int burst);

    int Version();
    bool IsPostgres() const { return database_->IsPostgres(); }

  private:
    void RequireCurrentSchema();
    void Record(SqlTransaction& tx, std::int64_t entryId, const std::string& name);

    std::unique_ptr<SqlDatabase> database_;
};

// The existing ranking database at `address`, for moderation: nothing is created or
// migrated. Throws std::runtime_error naming the address (its password hidden) when there is
// none, it cannot be reached, or it is not at SchemaVersion.
std::unique_ptr<Store> OpenExistingStore(const std::string& address, SqlOptions options);

}  // namespace pokoran::ranking
