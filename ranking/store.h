#pragma once
// The rankings: one entry per name and month holding the name's best coins, ranked by coins
// with equal coins sharing a rank and the earlier entry listed first.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ranking/rules.h"
#include "ranking/sql_database.h"

namespace pokoran::ranking {

inline constexpr int SchemaVersion = 1;
inline constexpr std::string_view AllTime = "all";

struct Entry {
    std::int64_t Id = 0;
    std::string Month;  // "YYYY-MM", UTC
    std::string Name;
    std::int32_t Coins = 0;
    std::string Comment;
    std::int64_t CreatedMs = 0;  // when these coins were entered
    std::int64_t Rank = 0;       // on the board it was read from; 0 where no board applies
};

enum class Outcome { Added, Improved, Kept };

struct SubmitResult {
    Outcome Result = Outcome::Added;
    Entry Current;              // the name's entry for the month after the submission, ranked
    std::int64_t Position = 0;  // its place in the month's listing, from 0
};

struct BoardPage {
    std::vector<Entry> Entries;
    std::int64_t Total = 0;  // entries on the whole board
};

class Store {
  public:
    // Creates or migrates the schema to SchemaVersion. Throws std::runtime_error for a
    // database written by a newer version.
    explicit Store(std::unique_ptr<SqlDatabase> database);

    // Enters `submission` at `unixMs` in that moment's month. Kept when the name already holds
    // as many coins or more this month.
    SubmitResult Submit(const Submission& submission, std::int64_t unixMs);
    // `month` is "YYYY-MM" or AllTime (every name's best entry over all months).
    BoardPage Board(std::string_view month, std::int64_t offset, std::int64_t limit);
    std::optional<Entry> Player(const std::string& name, std::string_view month);
    std::vector<std::string> Months();  // newest first
    std::vector<Entry> AllEntries();    // by id, unranked
    bool Remove(std::int64_t id);
    int Version();

  private:
    std::unique_ptr<SqlDatabase> database_;
};

}  // namespace pokoran::ranking
