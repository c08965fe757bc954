#pragma once
// Word between servers sharing a database of the submissions each let through, so that a
// client's limit holds roughly across them while each still answers from its own memory:
// notifications on a channel of their own (PostgreSQL), sent outside any transaction. A
// database one server owns (SQLite) has none.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ranking/store/sql_database.h"

namespace pokoran::ranking {

// Submissions let through, by client.
using TakenCounts = std::vector<std::pair<std::string, int>>;

class LimitNotices {
  public:
    virtual ~LimitNotices() = default;
    // Tells the other servers what this one let through since it last did.
    virtual void Publish(const TakenCounts& taken) = 0;
    // What the others told, waiting up to `wait` for it. Throws std::runtime_error when the
    // database cannot be heard: make new notices then.
    virtual TakenCounts Next(std::chrono::milliseconds wait) = 0;
};

// None where one server owns the database.
std::unique_ptr<LimitNotices> MakeLimitNotices(SqlDatabase& database);

// The notifications' payloads: "ORIGIN" and a line "COUNT CLIENT" for each client, as many
// payloads as it takes to keep each within `maxBytes` (PostgreSQL takes under 8000).
std::vector<std::string> LimitPayloads(std::string_view origin, const TakenCounts& taken,
                                       std::size_t maxBytes = 7000);
// A payload's counts with its origin; none when it is not one.
std::optional<TakenCounts> ParseLimitPayload(std::string_view payload, std::string* origin);

}  // namespace pokoran::ranking
