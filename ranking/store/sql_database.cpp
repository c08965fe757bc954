#include "ranking/store/sql_database.h"

#include <algorithm>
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
                             ShownAddress(address));
}

std::string ShownAddress(const std::string& address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos || address.starts_with("sqlite:")) {
        return address;
    }
    std::string shown = address;
    // USER:PASSWORD@ before the host. A password may hold '@', '/' or '?' unescaped, so all
    // from the first colon to the last '@' goes: more than the password at worst, never less.
    const std::size_t at = shown.rfind('@');
    const std::size_t colon = shown.find(':', scheme + 3);
    if (at != std::string::npos && colon < at) {
        shown.replace(colon + 1, at - colon - 1, "***");
    }
    // ?password=... among the parameters.
    for (std::size_t start = shown.find('?'); start != std::string::npos;
         start = shown.find('&', start + 1)) {
        if (shown.compare(start + 1, 9, "password=") == 0) {
            const std::size_t value = start + 10;
            const std::size_t end = std::min(shown.find('&', value), shown.size());
            shown.replace(value, end - value, "***");
        }
    }
    return shown;
}

}  // namespace pokoran::ranking
