#include "ranking/sql_database.h"

#include <stdexcept>

namespace pokoran::ranking {

std::unique_ptr<SqlDatabase> OpenSqlDatabase(const std::string& address, SqlOptions options) {
    if (address.starts_with("sqlite:")) {
        return OpenSqlite(address.substr(7), options);
    }
    if (address.starts_with("postgresql://") || address.starts_with("postgres://")) {
        return OpenPostgres(address, options);
    }
    throw std::runtime_error("unknown database address (use sqlite:PATH or postgresql://...): " +
                             address);
}

}  // namespace pokoran::ranking
