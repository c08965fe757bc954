#pragma once
// How many submissions a client (its network) may make: a bucket of `burst` tokens refilled at
// `perMinute`, counted in this server's memory, so that a refusal costs nothing but a lookup.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pokoran::ranking {

class SubmissionLimit {
  public:
    virtual ~SubmissionLimit() = default;
    // Takes a submission for `client`; when none is left, the whole seconds until one will be.
    virtual std::optional<int> Take(const std::string& client) = 0;
};

class RateLimiter final : public SubmissionLimit {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double perMinute, int burst) : perMinute_(perMinute), burst_(burst) {}

    std::optional<int> Take(const std::string& client, Clock::time_point now);
    std::optional<int> Take(const std::string& client) override {
        return Take(client, Clock::now());
    }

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

class NoLimit final : public SubmissionLimit {
  public:
    std::optional<int> Take(const std::string&) override { return std::nullopt; }
};

// The limit of one server: none for `perMinute` 0, else in its memory. Servers sharing a
// database count each their own, so that a refusal costs no transaction.
std::unique_ptr<SubmissionLimit> MakeSubmissionLimit(int perMinute, int burst);

}  // namespace pokoran::ranking
