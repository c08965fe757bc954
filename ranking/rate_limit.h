#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pokoran::ranking {

// Submissions per client address: a bucket of `burst` tokens refilled at `perMinute`.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double perMinute, int burst) : perMinute_(perMinute), burst_(burst) {}

    // Takes a token for `client`; when none is left, the whole seconds until one will be.
    std::optional<int> Take(const std::string& client, Clock::time_point now);

  private:
    struct Bucket {
        double Tokens = 0;
        Clock::time_point Updated;
    };

    double Refilled(const Bucket& bucket, Clock::time_point now) const;

    double perMinute_;
    int burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace pokoran::ranking
