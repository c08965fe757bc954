#pragma once
// How a write tells every server what changed, and how a server hears it: rows of `changes`
// polled where one server owns the database (SQLite, beside moderation commands), or
// notifications where several servers share it (PostgreSQL), delivered when, and only if,
// the writing transaction commits.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ranking/core/entry.h"
#include "ranking/store/sql_database.h"

namespace pokoran::ranking {

class ChangeFeed {
  public:
    virtual ~ChangeFeed() = default;

    // Leaves word of `change` inside the writing transaction.
    virtual void Record(SqlTransaction& tx, const Change& change) = 0;
    // Where a snapshot read in `tx` stands in the feed: changes after it are not in it.
    virtual std::int64_t Position(SqlTransaction& tx) = 0;

    // Starts hearing changes (again, after a loss); call before reading the snapshot, so that
    // a change committed meanwhile is heard (applying it twice is harmless).
    virtual void Listen() = 0;
    // True when Next waits for changes itself; otherwise the caller paces its calls.
    virtual bool Waits() const = 0;
    struct Heard {
        std::vector<Change> Changes;  // oldest first
        std::int64_t Position = 0;    // after them
        bool Gap = false;             // some were lost: read everything again
    };
    // Changes after `position`, waiting up to `wait` for some where the feed Waits. Throws
    // std::runtime_error when the database cannot be heard (some may have been missed).
    virtual Heard Next(std::int64_t position, std::chrono::milliseconds wait) = 0;
};

std::unique_ptr<ChangeFeed> MakeChangeFeed(SqlDatabase& database);

// "ID NAME", a notification's payload; none when it is not one.
std::optional<Change> ParseChangeNotice(std::string_view payload);

}  // namespace pokoran::ranking
