#pragma once
// The submission limit of servers that share a database, shared as far as is cheap: each
// answers from its own memory (a refusal costs no transaction), and every period tells the
// others what it let through and takes what they let through from its own buckets. A client
// spread over N servers gets at most N bursts at first, and beyond the limit's rate at most
// what the other servers let through in one period before they hear of each other.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ranking/service/rate_limit.h"
#include "ranking/store/sql_database.h"

namespace pokoran::ranking {

class SharedLimit final : public SubmissionLimit {
  public:
    // `log` is told when the other servers cannot be reached (standard error unless given).
    SharedLimit(double perMinute, int burst, SqlDatabase& database,
                std::chrono::milliseconds period, std::function<void(const std::string&)> log);
    ~SharedLimit() override;
    SharedLimit(const SharedLimit&) = delete;
    SharedLimit& operator=(const SharedLimit&) = delete;

    std::optional<int> Take(const std::string& client) override { return limit_.Take(client); }
    // How many submissions the other servers told of so far (tests).
    std::size_t Heard() const { return heard_; }
    // Hearing the others: what they tell before then is not counted here (tests).
    bool Listening() const { return listening_; }

  private:
    void Run();
    bool Pause(std::chrono::milliseconds time);  // false when stopping

    RateLimiter limit_;
    SqlDatabase& database_;
    const std::chrono::milliseconds period_;
    std::function<void(const std::string&)> log_;
    std::atomic<std::size_t> heard_{0};
    std::atomic<bool> listening_{false};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread syncer_;
};

}  // namespace pokoran::ranking
