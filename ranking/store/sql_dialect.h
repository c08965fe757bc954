#pragma once
// What differs between SQLite and PostgreSQL, in one place: the store's queries and migrations
// are otherwise one text for both.

#include <string>
#include <string_view>

namespace pokoran::ranking {

class SqlDialect {
  public:
    virtual ~SqlDialect() = default;

    virtual std::string_view Name() const = 0;  // "SQLite", "PostgreSQL"
    // Column types: a key the database numbers itself, and a 64-bit integer.
    virtual std::string_view NumberedKey() const = 0;
    virtual std::string_view BigInteger() const = 0;
    // A query answering 1 when `table` exists and 0 when not.
    virtual std::string TableCount(std::string_view table) const = 0;
    // True when several servers may share the database: changes then reach them by
    // notification and the submission limit is counted in the database; otherwise changes are
    // rows that servers and moderation commands on the one machine poll.
    virtual bool SharedByServers() const = 0;

    // `sql` with {key} and {bigint} written in this dialect's words.
    std::string Written(std::string_view sql) const;
};

const SqlDialect& SqliteDialect();
const SqlDialect& PostgresDialect();

}  // namespace pokoran::ranking
