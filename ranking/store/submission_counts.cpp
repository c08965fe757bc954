#include "ranking/store/submission_counts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pokoran::ranking {

SharedSubmissionCounts::SharedSubmissionCounts(SqlDatabase& database) : database_(database) {
    if (!database_.Dialect().SharedByServers()) {
        throw std::logic_error("submission limits are counted in a shared database only");
    }
}

std::optional<int> SharedSubmissionCounts::Take(const std::string& client, std::int64_t nowMs,
                                                int perMinute, int burst) {
    // Taken from in one statement.
    const std::string refilled =
        "LEAST($2::double precision, l.tokens + GREATEST(0, $3::bigint - l.updated_ms)"
        " * $4::double precision / 60000.0)";
    const std::unique_ptr<SqlTransaction> tx = database_.Begin();
    const std::vector<SqlValue> parameters = {client, std::int64_t{burst}, nowMs,
                                              std::int64_t{perMinute}};
    const bool taken = !tx->Run(
                              "INSERT INTO submission_limits AS l (client, tokens, updated_ms)"
                              " VALUES ($1, $2::double precision - 1, $3::bigint)"
                              " ON CONFLICT (client) DO UPDATE SET tokens = " +
                                  refilled + " - 1, updated_ms = $3::bigint WHERE " + refilled +
                                  " >= 1 RETURNING tokens",
                              parameters)
                            .empty();
    std::optional<int> wait;
    if (!taken) {
        const double tokens =
            std::stod(tx->Run("SELECT " + refilled + " FROM submission_limits l WHERE client = $1",
                              parameters)
                          .at(0)
                          .at(0));
        wait = std::max(1, static_cast<int>(std::ceil((1 - tokens) * 60 / perMinute)));
    } else if (nowMs % 64 == 0) {
        // Buckets full again hold nothing worth keeping.
        tx->Run("DELETE FROM submission_limits WHERE updated_ms < $1",
                {nowMs - std::int64_t{burst} * 60000 / std::max(1, perMinute) - 1000});
    }
    tx->Commit();
    return wait;
}

}  // namespace pokoran::ranking
