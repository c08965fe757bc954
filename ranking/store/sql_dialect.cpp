#include "ranking/store/sql_dialect.h"

namespace pokoran::ranking {
namespace {

class Sqlite final : public SqlDialect {
  public:
    std::string_view Name() const override { return "SQLite"; }
    std::string_view NumberedKey() const override { return "INTEGER PRIMARY KEY AUTOINCREMENT"; }
    std::string_view BigInteger() const override { return "INTEGER"; }
    std::string TableCount(std::string_view table) const override {
        return "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" +
               std::string(table) + "'";
    }
    bool SharedByServers() const override { return false; }
};

class Postgres final : public SqlDialect {
  public:
    std::string_view Name() const override { return "PostgreSQL"; }
    std::string_view NumberedKey() const override { return "BIGSERIAL PRIMARY KEY"; }
    std::string_view BigInteger() const override { return "BIGINT"; }
    std::string TableCount(std::string_view table) const override {
        return "SELECT count(to_regclass('" + std::string(table) + "'))";
    }
    bool SharedByServers() const override { return true; }
};

}  // namespace

std::string SqlDialect::Written(std::string_view sql) const {
    std::string out;
    for (std::size_t at = 0; at < sql.size();) {
        if (sql.substr(at).starts_with("{key}")) {
            out += NumberedKey();
            at += 5;
        } else if (sql.substr(at).starts_with("{bigint}")) {
            out += BigInteger();
            at += 8;
        } else {
            out += sql[at++];
        }
    }
    return out;
}

const SqlDialect& SqliteDialect() {
    static const Sqlite dialect;
    return dialect;
}

const SqlDialect& PostgresDialect() {
    static const Postgres dialect;
    return dialect;
}

}  // namespace pokoran::ranking
