#include "ranking/service/rate_limit.h"

#include <algorithm>
#include <cmath>

#include "ranking/service/shared_limit.h"

namespace pokoran::ranking {

double RateLimiter::Refilled(const Bucket& bucket, Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - bucket.Updated).count();
    return std::min<double>(burst_, bucket.Tokens + std::max(0.0, seconds) * perMinute_ / 60);
}

RateLimiter::Bucket& RateLimiter::Current(const std::string& client, Clock::time_point now) {
    if (buckets_.size() > 10000) {
        // Full buckets hold nothing worth keeping; dropping them bounds the memory.
        std::erase_if(buckets_,
                      [&](const auto& item) { return Refilled(item.second, now) >= burst_; });
    }
    auto [place, added] = buckets_.try_emplace(client, Bucket{double(burst_), now});
    Bucket& bucket = place->second;
    bucket.Tokens = Refilled(bucket, now);
    bucket.Updated = now;
    return bucket;
}

std::optional<int> RateLimiter::Take(const std::string& client, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    Bucket& bucket = Current(client, now);
    if (bucket.Tokens >= 1) {
        bucket.Tokens -= 1;
        if (counted_) {
            ++taken_[client];
        }
        return std::nullopt;
    }
    return std::max(1, static_cast<int>(std::ceil((1 - bucket.Tokens) * 60 / perMinute_)));
}

std::vector<std::pair<std::string, int>> RateLimiter::Drain() {
    const std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, int>> taken(taken_.begin(), taken_.end());
    taken_.clear();
    return taken;
}

void RateLimiter::Charge(const std::string& client, int count, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    Bucket& bucket = Current(client, now);
    bucket.Tokens = std::max<double>(-burst_, bucket.Tokens - count);
}

std::unique_ptr<SubmissionLimit> MakeSubmissionLimit(int perMinute, int burst,
                                                     SqlDatabase* database,
                                                     std::chrono::milliseconds syncPeriod,
                                                     std::function<void(const std::string&)> log) {
    if (perMinute <= 0) {
        return std::make_unique<NoLimit>();
    }
    if (database != nullptr && database->Dialect().SharedByServers()) {
        return std::make_unique<SharedLimit>(perMinute, burst, *database, syncPeriod,
                                             std::move(log));
    }
    return std::make_unique<RateLimiter>(perMinute, burst);
}

}  // namespace pokoran::ranking
