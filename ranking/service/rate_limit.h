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

#include <utility>
#include <vector>
#include "ranking/store/sql_database.h"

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

    // `counted`: what it lets through is counted for Drain, to be told to other servers.
    RateLimiter(double perMinute, int burst, bool counted = false)
        : perMinute_(perMinute), burst_(burst), counted_(counted) {}

    std::optional<int> Take(const std::string& client, Clock::time_point now);
    std::optional<int> Take(const std::string& client) override {
        return Take(client, Clock::now());
    }

    // What it let through since the last call, by client (when counted).
    std::vector<std::pair<std::string, int>> Drain();
    // Submissions another server let through: taken from the client's bucket here too, down
    // to one burst below empty, so that the servers together keep roughly to one limit.
    void Charge(const std::string& client, int count, Clock::time_point now);

  private:
    struct Bucket {
        double Tokens = 0;
        Clock::time_point Updated;
    };

    double Refilled(const Bucket& bucket, Clock::time_point now) const;
    // The client's bucket brought up to `now`; call with the mutex held.
    Bucket& Current(const std::string& client, Clock::time_point now);

    double perMinute_;
    int burst_;
    bool counted_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::unordered_map<std::string, int> taken_;  // since the last Drain, when counted
};

class NoLimit final : public SubmissionLimit {
  public:
    std::optional<int> Take(const std::string&) override { return std::nullopt; }
};

// The limit of one server: none for `perMinute` 0, else in its memory, so that a refusal costs
// no transaction. Given a database other servers share, each tells the others every
// `syncPeriod` what it let through (shared_limit.h).
std::unique_ptr<SubmissionLimit> MakeSubmissionLimit(
    int perMinute, int burst, SqlDatabase* database = nullptr,
    std::chrono::milliseconds syncPeriod = std::chrono::seconds(1),
    std::function<void(const std::string&)> log = {});

}  // namespace pokoran::ranking
