#include "ranking/service/shared_limit.h"

#include <algorithm>
#include <iostream>

#include "ranking/store/limit_notices.h"

namespace pokoran::ranking {

SharedLimit::SharedLimit(double perMinute, int burst, SqlDatabase& database,
                         std::chrono::milliseconds period,
                         std::function<void(const std::string&)> log)
    : limit_(perMinute, burst, true), database_(database), period_(period), log_(std::move(log)) {
    if (!log_) {
        log_ = [](const std::string& line) {
            std::cerr << "pokoran-ranking: " << line << std::endl;
        };
    }
    syncer_ = std::thread([this] { Run(); });
}

SharedLimit::~SharedLimit() {
    {
        const std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    syncer_.join();
}

bool SharedLimit::Pause(std::chrono::milliseconds time) {
    std::unique_lock lock(stopMutex_);
    return !stopSignal_.wait_for(lock, time, [&] { return stopping_; });
}

void SharedLimit::Run() {
    using Clock = RateLimiter::Clock;
    // Listening is checked for stopping this often.
    constexpr std::chrono::milliseconds Slice{100};
    std::unique_ptr<LimitNotices> notices;
    Clock::time_point next = Clock::now() + period_;
    while (Pause(std::chrono::milliseconds(0))) {
        try {
            if (!notices) {
                notices = MakeLimitNotices(database_);
                if (!notices) {
                    return;  // a database of one server: nothing to share
                }
                listening_ = true;
            }
            Clock::time_point now = Clock::now();
            if (now >= next) {
                notices->Publish(limit_.Drain());
                next = now + period_;
            }
            const auto wait =
                std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(next - now),
                           std::chrono::milliseconds(1), Slice);
            for (const auto& [client, count] : notices->Next(wait)) {
                limit_.Charge(client, count, Clock::now());
                heard_ += static_cast<std::size_t>(count);
            }
        } catch (const std::exception& error) {
            log_(std::string("the submission limit is not shared for now: ") + error.what());
            notices.reset();
            listening_ = false;
            if (!Pause(period_)) {
                return;
            }
        }
    }
}

}  // namespace pokoran::ranking
