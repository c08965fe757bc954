#pragma once
// The submission limit counted in a database that several servers share, so that they enforce
// one limit: per client, a bucket of `burst` tokens refilled at `perMinute`.

#include <cstdint>
#include <optional>
#include <string>

#include "ranking/store/sql_database.h"

namespace pokoran::ranking {

class SharedSubmissionCounts {
  public:
    // Throws std::logic_error for a database that servers do not share.
    explicit SharedSubmissionCounts(SqlDatabase& database);

    // A submission for `client` at `nowMs`; the seconds to wait when none is left.
    std::optional<int> Take(const std::string& client, std::int64_t nowMs, int perMinute,
                            int burst);

  private:
    SqlDatabase& database_;
};

}  // namespace pokoran::ranking
