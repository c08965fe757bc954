/*
 * Lets servers on one database tell each other how many submissions they have taken for each
 * client. Publish packs the counts into text payloads of limited size and sends them; Next waits
 * for payloads, parses them and drops the server's own. The packing and parsing functions mirror
 * each other, so a change to the format has to be made in both.
 */
#include "ranking/store/limit_notices.h"

#include <charconv>
#include <random>

namespace pokoran::ranking {
namespace {

constexpr const char* LimitChannel = "pokoran_ranking_limits";

class LimitNotifications final : public LimitNotices {
  public:
    // PostgreSQL also delivers a notification to the session that sent it if that session listens.
    // The random origin lets Next recognize those.
    explicit LimitNotifications(SqlDatabase& database)
        : listener_(database.Listen(LimitChannel)),
          origin_(std::to_string(std::random_device()())) {}

    void Publish(const TakenCounts& taken) override {
        for (const std::string& payload : LimitPayloads(origin_, taken)) {
            listener_->Send(payload);
        }
    }

    // Counts from several payloads are joined without adding them up, so a client can appear more
    // than once.
    TakenCounts Next(std::chrono::milliseconds wait) override {
        TakenCounts heard;
        for (const std::string& payload : listener_->Wait(wait)) {
            std::string origin;
            std::optional<TakenCounts> counts = ParseLimitPayload(payload, &origin);
            if (counts && origin != origin_) {
                heard.insert(heard.end(), std::make_move_iterator(counts->begin()),
                             std::make_move_iterator(counts->end()));
            }
        }
        return heard;
    }

  private:
    std::unique_ptr<SqlListener> listener_;
    const std::string origin_;  // in this server's own notifications, which it does not count
};

}  // namespace

std::unique_ptr<LimitNotices> MakeLimitNotices(SqlDatabase& database) {
    // Null means that there is nobody to tell; the caller has to check for it.
    if (!database.Dialect().SharedByServers()) {
        return nullptr;
    }
    return std::make_unique<LimitNotifications>(database);
}

// Origin "77" with 3 for a and 1 for b gives "77\n3 a\n1 b". Clients that do not fit go into a
// further payload, which starts with the origin again.
std::vector<std::string> LimitPayloads(std::string_view origin, const TakenCounts& taken,
                                       std::size_t maxBytes) {
    std::vector<std::string> payloads;
    std::string payload;
    for (const auto& [client, count] : taken) {
        // A line break in a name would split its line in two, and the size limit leaves room for
        // the origin and count beside it.
        if (count <= 0 || client.empty() || client.find('\n') != std::string::npos ||
            client.size() > maxBytes / 4) {
            continue;  // not a network's name: nothing another server would count
        }
        std::string line = "\n" + std::to_string(count) + " " + client;
        if (!payload.empty() && payload.size() + line.size() > maxBytes) {
            payloads.push_back(std::move(payload));
            payload.clear();
        }
        if (payload.empty()) {
            payload = origin;
        }
        payload += line;
    }
    // The loop sends off a payload only when the next line does not fit, so the last one is still
    // open here.
    if (!payload.empty()) {
        payloads.push_back(std::move(payload));
    }
    return payloads;
}

// One bad line refuses the whole payload, so no part of it is counted. `origin` may already be set
// by then; use it only with a result.
std::optional<TakenCounts> ParseLimitPayload(std::string_view payload, std::string* origin) {
    std::size_t end = payload.find('\n');
    if (end == 0 || end == std::string_view::npos) {
        return std::nullopt;
    }
    *origin = std::string(payload.substr(0, end));
    TakenCounts counts;
    while (end != std::string_view::npos) {
        const std::size_t start = end + 1;
        end = payload.find('\n', start);
        // On the last line `end` is npos, and substr cuts the huge length down to what is left.
        const std::string_view line = payload.substr(start, end - start);
        const std::size_t space = line.find(' ');
        int count = 0;
        if (space == std::string_view::npos || space + 1 == line.size() ||
            std::from_chars(line.data(), line.data() + space, count).ptr != line.data() + space ||
            count <= 0) {
            return std::nullopt;
        }
        counts.emplace_back(std::string(line.substr(space + 1)), count);
    }
    return counts;
}

}  // namespace pokoran::ranking
