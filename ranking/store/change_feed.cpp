/*
 * Carries word of changed entries between servers in one of two ways behind the same interface.
 * ChangeRows writes numbered rows and reads those after a position; Notifications sends PostgreSQL
 * messages and waits for them, with no position to keep. MakeChangeFeed picks one by whether
 * servers share the database. A reader calls Listen, takes Position with its snapshot, then calls
 * Next again and again, passing back the position it was given.
 */
#include "ranking/store/change_feed.h"

#include <charconv>
#include <string>

namespace pokoran::ranking {
namespace {

// Record sends on this channel and Listen hears it, so servers that use different names would not
// hear one another.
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
                          {change.EntryId, change.Name})
                       .at(0)
                       .at(0));
        // At seq 250000 this removes the rows up to 150000 and leaves 100000.
        if (seq % 1000 == 0) {
            tx.Run("DELETE FROM changes WHERE seq <= $1", {seq - KeptChanges});
        }
    }
    std::int64_t Position(SqlTransaction& tx) override {
        return Number(tx.Run("SELECT COALESCE(MAX(seq), 0) FROM changes").at(0).at(0));
    }
    void Listen() override {}
    bool Waits() const override { return false; }

    // Answers at once and ignores the wait, so the caller has to pause between calls. One call
    // reads at most 10000 rows; the returned position is the last one read, and the next call goes
    // on from there.
    Heard Next(std::int64_t position, std::chrono::milliseconds) override {
        const std::unique_ptr<SqlTransaction> tx = database_.BeginRead();
        Heard heard;
        // With no new rows the caller gets its own position back and does not start over.
        heard.Position = position;
        std::int64_t first = 0;
        for (const SqlRow& row : tx->Run(
                 "SELECT seq, entry_id, name FROM changes WHERE seq > $1 ORDER BY seq LIMIT 10000",
                 {position})) {
            heard.Position = Number(row.at(0));
            // Remembers the first number read; 0 means none yet, as the numbers start at 1. From
            // position 5 with a first row 8, Gap is set if 8 is the lowest number left. With no
            // rows it stays 0 and Gap is false.
            first = first == 0 ? heard.Position : first;
            heard.Changes.push_back(Change{Number(row.at(1)), row.at(2)});
        }
        // Numbers follow one another (one writer at a time); a missing one is a gap only when
        // pruning took it, that is when nothing older than the first one read is left.
        heard.Gap = first > position + 1 &&
                    Number(tx->Run("SELECT MIN(seq) FROM changes").at(0).at(0)) >= first;
        return heard;
    }

  private:
    SqlDatabase& database_;
};

class Notifications final : public ChangeFeed {
  public:
    explicit Notifications(SqlDatabase& database) : database_(database) {}

    void Record(SqlTransaction& tx, const Change& change) override {
        tx.Run("SELECT pg_notify($1, $2)",
               {std::string(ChangeChannel), std::to_string(change.EntryId) + " " + change.Name});
    }
    std::int64_t Position(SqlTransaction&) override { return 0; }
    // A second call replaces the listener, which is how hearing resumes after a loss. Next uses
    // listener_ unchecked, so Listen has to come first.
    void Listen() override { listener_ = database_.Listen(ChangeChannel); }
    bool Waits() const override { return true; }

    Heard Next(std::int64_t, std::chrono::milliseconds wait) override {
        Heard heard;
        for (const std::string& payload : listener_->Wait(wait)) {
            // A payload that does not parse is skipped, and the others still count.
            if (std::optional<Change> change = ParseChangeNotice(payload)) {
                heard.Changes.push_back(std::move(*change));
            }
        }
        return heard;
    }

  private:
    SqlDatabase& database_;
    std::unique_ptr<SqlListener> listener_;
};

}  // namespace

// The feed keeps a reference to `database`, which has to outlive it.
std::unique_ptr<ChangeFeed> MakeChangeFeed(SqlDatabase& database) {
    if (database.Dialect().SharedByServers()) {
        return std::make_unique<Notifications>(database);
    }
    return std::make_unique<ChangeRows>(database);
}

// Only the first space separates, so a name may hold spaces: "17 Ann Lee" gives 17 and "Ann Lee".
std::optional<Change> ParseChangeNotice(std::string_view payload) {
    const std::size_t space = payload.find(' ');
    Change change;
    if (space == std::string_view::npos ||
        std::from_chars(payload.data(), payload.data() + space, change.EntryId).ptr !=
            payload.data() + space) {
        return std::nullopt;
    }
    change.Name = payload.substr(space + 1);
    return change;
}

}  // namespace pokoran::ranking
