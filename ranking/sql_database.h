#pragma once
// The little the ranking store needs from a SQL database, so that one set of queries serves
// SQLite and PostgreSQL. Parameters are bound, written $1, $2, ... in the query text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pokoran::ranking {

using SqlValue = std::variant<std::int64_t, std::string>;
using SqlRow = std::vector<std::string>;  // every column as text

class SqlTransaction {
  public:
    virtual ~SqlTransaction() = default;
    virtual std::vector<SqlRow> Run(std::string_view sql,
                                    const std::vector<SqlValue>& parameters = {}) = 0;
    // Without a commit the transaction is rolled back when destroyed.
    virtual void Commit() = 0;
};

class SqlDatabase {
  public:
    virtual ~SqlDatabase() = default;
    // A transaction that may write; the schema lock also keeps two servers from migrating
    // the same database at once.
    virtual std::unique_ptr<SqlTransaction> Begin(bool schemaLock = false) = 0;
    virtual bool IsPostgres() const = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Throws std::runtime_error when
// the database cannot be opened or the address is neither.
std::unique_ptr<SqlDatabase> OpenSqlDatabase(const std::string& address);

std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path);
std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& address);

}  // namespace pokoran::ranking
