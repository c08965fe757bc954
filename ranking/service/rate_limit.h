#pragma once
// How many submissions a client address may make: a bucket of `burst` tokens refilled at
// `perMinute`, counted in this server's memory (SQLite: one server) or in the database, so
// that servers sharing a PostgreSQL database enforce one limit.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "ranking/store/store.h"
#include "ranking/store/submission_counts.h"

namespace pokoran::ranking {

class SubmissionLimit {
  public:
    virtual ~SubmissionLimit() = default;
    // Takes a submission for `client`; when none is left, the whole seconds until one will be.
    // May wait for the database.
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

class DatabaseLimit final : public SubmissionLimit {
  public:
    DatabaseLimit(SqlDatabase& database, int perMinute, int burst,
                  std::function<std::int64_t()> nowMs)
        : counts_(database), perMinute_(perMinute), burst_(burst), nowMs_(std::move(nowMs)) {}
    std::optional<int> Take(const std::string& client) override;

  private:
    SharedSubmissionCounts counts_;
    int perMinute_;
    int burst_;
    std::function<std::int64_t()> nowMs_;
};

class NoLimit final : public SubmissionLimit {
  public:
    std::optional<int> Take(const std::string&) override { return std::nullopt; }
};

// The limit for a server of `store`: none for `perMinute` 0, in the database where servers
// share it, else in memory.
std::unique_ptr<SubmissionLimit> MakeSubmissionLimit(Store& store, int perMinute, int burst,
                                                     std::function<std::int64_t()> nowMs);

}  // namespace pokoran::ranking
