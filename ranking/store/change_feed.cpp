#include "ranking/store/change_feed.h"

#include <charconv>
#include <mutex>
#include <random>
#include <set>
#include <string>

namespace pokoran::ranking {
namespace {

constexpr const char* ChangeChannel = "pokoran_ranking";
// Change rows kept for servers that fall behind; one further behind reloads everything.
constexpr std::int64_t KeptChanges = 100000;

std::int64_t Number(const std::string& text) {
    return std::stoll(text);
}

class ChangeRows final : public ChangeFeed {
  public:
    explicit ChangeRows(SqlDatabase& database) : database_(database) {}

    void Record(SqlTransaction& tx, const Change& change) override {
        const std::int64_t seq =
            Number(tx.Run("INSERT INTO changes (entry_id, name) VALUES ($1, $2) RETURNING seq",
                          {change.EntryId, change.Key})
                       .at(0)
                       .at(0));
        if (seq % 1000 == 0) {
            tx.Run("DELETE FROM changes WHERE seq <= $1", {seq - KeptChanges});
        }
        // Remembered before the commit; one rolled back leaves a number never read.
        const std::lock_guard lock(mutex_);
        own_.insert(seq);
    }
    std::int64_t Position(SqlTransaction& tx) override {
        return Number(tx.Run("SELECT COALESCE(MAX(seq), 0) FROM changes").at(0).at(0));
    }
    void Listen() override {}
    bool Waits() const override { return false; }

    Heard Next(std::int64_t position, std::chrono::milliseconds) override {
        const std::unique_ptr<SqlTransaction> tx = database_.BeginRead();
        Heard heard;
        heard.Position = position;
        std::int64_t first = 0;
        for (const SqlRow& row : tx->Run(
                 "SELECT seq, entry_id, name FROM changes WHERE seq > $1 ORDER BY seq LIMIT 10000",
                 {position})) {
            heard.Position = Number(row.at(0));
            first = first == 0 ? heard.Position : first;
            const std::lock_guard lock(mutex_);
            if (own_.erase(heard.Position) == 0) {
                heard.Changes.push_back(Change{Number(row.at(1)), row.at(2)});
            }
        }
        {
            const std::lock_guard lock(mutex_);
            own_.erase(own_.begin(), own_.upper_bound(heard.Position));
        }
        // Numbers follow one another (one writer at a time); a missing one is a gap only when
        // pruning took it, that is when nothing older than the first one read is left.
        heard.Gap = first > position + 1 &&
                    Number(tx->Run("SELECT MIN(seq) FROM changes").at(0).at(0)) >= first;
        return heard;
    }

  private:
    SqlDatabase& database_;
    std::mutex mutex_;
    std::set<std::int64_t> own_;  // numbers of this process's changes not yet passed
};

class Notifications final : public ChangeFeed {
  public:
    explicit Notifications(SqlDatabase& database)
        : database_(database), origin_(std::to_string(std::random_device()())) {}

    void Record(SqlTransaction& tx, const Change& change) override {
        tx.Run("SELECT pg_notify($1, $2)",
               {std::string(ChangeChannel),
                std::to_string(change.EntryId) + "@" + origin_ + " " + change.Key});
    }
    std::int64_t Position(SqlTransaction&) override { return 0; }
    void Listen() override { listener_ = database_.Listen(ChangeChannel); }
    bool Waits() const override { return true; }

    Heard Next(std::int64_t, std::chrono::milliseconds wait) override {
        Heard heard;
        for (const std::string& payload : listener_->Wait(wait)) {
            std::string origin;
            std::optional<Change> change = ParseChangeNotice(payload, &origin);
            if (change && origin != origin_) {
                heard.Changes.push_back(std::move(*change));
            }
        }
        return heard;
    }

  private:
    SqlDatabase& database_;
    const std::string origin_;  // in this process's notifications, which it does not apply
    std::unique_ptr<SqlListener> listener_;
};

}  // namespace

std::unique_ptr<ChangeFeed> MakeChangeFeed(SqlDatabase& database) {
    if (database.Dialect().SharedByServers()) {
        return std::make_unique<Notifications>(database);
    }
    return std::make_unique<ChangeRows>(database);
}

std::optional<Change> ParseChangeNotice(std::string_view payload, std::string* origin) {
    const std::size_t space = payload.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view id = payload.substr(0, space);
    const std::size_t at = std::min(id.find('@'), id.size());
    Change change;
    if (at == 0 ||
        std::from_chars(id.data(), id.data() + at, change.EntryId).ptr != id.data() + at) {
        return std::nullopt;
    }
    if (origin != nullptr) {
        *origin = at < id.size() ? std::string(id.substr(at + 1)) : std::string();
    }
    change.Key = payload.substr(space + 1);
    return change;
}

}  // namespace pokoran::ranking
