#pragma once
// Every board's order in memory: one RankTree per month and one for all time (each name's best
// entry), with where each entry stands and its texts, so that a rank, a player or a page at any
// offset costs O(log n) and no database read. Each board also remembers where its last changes
// fell, so that a page rendered before them can tell whether they reached it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/core/board_id.h"
#include "ranking/core/entry.h"
#include "ranking/core/rank_tree.h"
#include "ranking/core/text_arena.h"

namespace pokoran::ranking {

// A moment in the boards' history: the number of changes made to them so far.
using BoardStamp = std::uint64_t;

struct BoardSlice {
    std::vector<Entry> Entries;  // ranked: equal coins share a rank
    std::int64_t Total = 0;      // entries on the whole board
    BoardStamp Stamp = 0;        // when it was read
};

class Boards {
    struct Board;
    struct State;

  public:
    Boards();
    ~Boards();

    // Fills a new set of boards from a store's scan, then puts it in place of the old one.
    class Loader {
      public:
        Loader();
        ~Loader();
        void ByMonth(const Standing& standing);  // each month in listing order, texts aside
        // Then every entry's texts, in any order.
        void Texts(std::int64_t id, const EntryTextsView& texts);

      private:
        friend class Boards;
        void FinishMonth();
        std::unique_ptr<Boards::State> state_;
        std::optional<RankTree::Builder> month_;
        std::string monthName_;
        std::uint16_t monthNumber_ = 0;
        std::size_t entries_ = 0;
    };
    void Replace(Loader&& loaded);

    // Brings the boards in line with one name's entries as the database now holds them:
    // `entries` are all of those whose skeleton is `skeleton`; `changedId` is an entry that was
    // written or removed.
    void Apply(std::int64_t changedId, std::string_view skeleton,
               const std::vector<Standing>& entries);

    // An unknown board is empty.
    BoardSlice Page(const BoardId& board, std::int64_t offset, std::int64_t count) const;
    // The rank `coins` would have on the board (one more than the keys holding more).
    std::int64_t RankOf(const BoardId& board, std::int32_t coins) const;
    // The ranked entry of the name whose skeleton is `key` on the board: on the all-time board
    // the name's best.
    std::optional<Entry> Player(const BoardId& board, std::string_view key) const;
    // The place of an entry in the board's listing, from 0; none when it is not there.
    std::optional<std::int64_t> PlaceOf(const BoardId& board, const BoardKey& key) const;
    std::int64_t Size(const BoardId& board) const;
    std::vector<BoardId> Months() const;  // with entries, newest first

    // True when nothing that changed on `board` after `since` fell before place `end`: a page
    // showing places below `end` then still shows the same rows and ranks.
    bool UnchangedBefore(const BoardId& board, BoardStamp since, std::int64_t end) const;
    // True when no month gained its first entry or lost its last after `since`.
    bool MonthsUnchanged(BoardStamp since) const;

  private:
    void Touch(Board& board, std::int64_t place);

    mutable std::shared_mutex mutex_;
    std::unique_ptr<State> state_;
    BoardStamp changes_ = 0;
    BoardStamp replaced_ = 0;
    BoardStamp monthsChanged_ = 0;
};

}  // namespace pokoran::ranking
