#include "ranking/service/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace pokoran::ranking {

double RateLimiter::Refilled(const Bucket& bucket, Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - bucket.Updated).count();
    return std::min<double>(burst_, bucket.Tokens + std::max(0.0, seconds) * perMinute_ / 60);
}

std::optional<int> RateLimiter::Take(const std::string& client, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    if (buckets_.size() > 10000) {
        // Full buckets hold nothing worth keeping; dropping them bounds the memory.
        std::erase_if(buckets_,
                      [&](const auto& item) { return Refilled(item.second, now) >= burst_; });
    }
    auto [place, added] = buckets_.try_emplace(client, Bucket{double(burst_), now});
    Bucket& bucket = place->second;
    bucket.Tokens = Refilled(bucket, now);
    bucket.Updated = now;
    if (bucket.Tokens >= 1) {
        bucket.Tokens -= 1;
        return std::nullopt;
    }
    return std::max(1, static_cast<int>(std::ceil((1 - bucket.Tokens) * 60 / perMinute_)));
}

std::optional<int> DatabaseLimit::Take(const std::string& client) {
    return counts_.Take(client, nowMs_(), perMinute_, burst_);
}

std::unique_ptr<SubmissionLimit> MakeSubmissionLimit(Store& store, int perMinute, int burst,
                                                     std::function<std::int64_t()> nowMs) {
    if (perMinute <= 0) {
        return std::make_unique<NoLimit>();
    }
    if (store.Database().Dialect().SharedByServers()) {
        return std::make_unique<DatabaseLimit>(store.Database(), perMinute, burst,
                                               std::move(nowMs));
    }
    return std::make_unique<RateLimiter>(perMinute, burst);
}

}  // namespace pokoran::ranking
