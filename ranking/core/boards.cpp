#include "ranking/core/boards.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace pokoran::ranking {
namespace {

constexpr std::size_t RememberedChanges = 64;  // per board, for the pages rendered before them
constexpr std::size_t IdsPerChunk = 4096;

// Where one entry stands; month 0 means no entry with this id.
struct Slot {
    std::int32_t Coins = 0;
    std::uint16_t Month = 0;  // index into the month names, plus one
    bool InAllTime = false;   // its name's best, on the all-time board
    std::int64_t CreatedMs = 0;
};

// Slots by entry id, in chunks allocated where ids are used: ids are handed out in order, so
// this costs about 16 bytes an entry, without a hash table's per-entry nodes.
class IdIndex {
  public:
    Slot* Find(std::int64_t id) {
        const auto place = chunks_.find(id / static_cast<std::int64_t>(IdsPerChunk));
        if (place == chunks_.end()) {
            return nullptr;
        }
        Slot& slot = (*place->second)[static_cast<std::size_t>(id) % IdsPerChunk];
        return slot.Month == 0 ? nullptr : &slot;
    }
    Slot& At(std::int64_t id) {
        auto& chunk = chunks_[id / static_cast<std::int64_t>(IdsPerChunk)];
        if (!chunk) {
            chunk = std::make_unique<std::array<Slot, IdsPerChunk>>();
        }
        return (*chunk)[static_cast<std::size_t>(id) % IdsPerChunk];
    }

  private:
    std::unordered_map<std::int64_t, std::unique_ptr<std::array<Slot, IdsPerChunk>>> chunks_;
};

BoardKey KeyOf(std::int64_t id, const Slot& slot) {
    return {slot.Coins, slot.CreatedMs, id};
}

BoardKey KeyOf(const Standing& standing) {
    return {standing.Coins, standing.CreatedMs, standing.Id};
}

}  // namespace

struct Boards::Board {
    RankTree Tree;
    BoardStamp LastChange = 0;
    BoardStamp Forgotten = 0;  // the latest change no longer remembered
    struct Change {
        BoardStamp Stamp = 0;
        std::int64_t Place = 0;
    };
    std::array<Change, RememberedChanges> Recent;
    std::size_t Next = 0;  // where the next change is remembered
    std::size_t Remembered = 0;
};

struct Boards::State {
    std::map<std::string, Board, std::less<>> Months;
    std::vector<std::string> MonthNames;  // by Slot::Month - 1
    Board AllTimeBoard;
    IdIndex Ids;

    std::uint16_t MonthNumber(const std::string& month) {
        const auto place = std::find(MonthNames.begin(), MonthNames.end(), month);
        if (place != MonthNames.end()) {
            return static_cast<std::uint16_t>(place - MonthNames.begin() + 1);
        }
        MonthNames.push_back(month);
        Months.try_emplace(month);
        return static_cast<std::uint16_t>(MonthNames.size());
    }
    const Board* Find(const BoardId& board) const {
        if (board.IsAllTime()) {
            return &AllTimeBoard;
        }
        const auto place = Months.find(board.Name());
        return place == Months.end() ? nullptr : &place->second;
    }
    Board& MonthBoard(std::uint16_t number) { return Months.find(MonthNames[number - 1])->second; }
};

Boards::Loader::Loader() : state_(std::make_unique<Boards::State>()) {}
Boards::Loader::~Loader() = default;

void Boards::Loader::ByMonth(const Standing& standing) {
    if (!month_ || standing.Month != monthName_) {
        FinishMonth();
        monthName_ = standing.Month;
        monthNumber_ = state_->MonthNumber(monthName_);
        month_.emplace();
    }
    Slot& slot = state_->Ids.At(standing.Id);
    slot.Month = monthNumber_;
    slot.Coins = standing.Coins;
    slot.CreatedMs = standing.CreatedMs;
    slot.InAllTime = false;
    month_->Add(KeyOf(standing));
}

void Boards::Loader::FinishMonth() {
    if (month_) {
        state_->Months.find(monthName_)->second.Tree = month_->Finish();
        month_.reset();
    }
}

void Boards::Loader::ByName(std::string_view name, const Standing& standing) {
    if (anyName_ && name == lastName_) {
        return;  // not this name's best
    }
    anyName_ = true;
    lastName_ = name;
    if (Slot* slot = state_->Ids.Find(standing.Id)) {
        slot->InAllTime = true;
        allTime_.push_back(KeyOf(standing));
    }
}

Boards::Boards() : state_(std::make_unique<State>()) {}
Boards::~Boards() = default;

void Boards::Replace(Loader&& loaded) {
    loaded.FinishMonth();
    std::sort(loaded.allTime_.begin(), loaded.allTime_.end(), ListedBefore);
    loaded.state_->AllTimeBoard.Tree = RankTree::FromSorted(loaded.allTime_);
    loaded.allTime_ = {};
    std::unique_ptr<State> old;
    {
        const std::unique_lock lock(mutex_);
        old = std::exchange(state_, std::move(loaded.state_));
        replaced_ = monthsChanged_ = ++changes_;
    }
    // The old boards go outside the lock: freeing ten million keys takes a while.
}

void Boards::Touch(Board& board, std::int64_t place) {
    ++changes_;
    board.LastChange = changes_;
    Board::Change& slot = board.Recent[board.Next];
    if (board.Remembered == RememberedChanges) {
        board.Forgotten = slot.Stamp;
    } else {
        ++board.Remembered;
    }
    slot = {changes_, place};
    board.Next = (board.Next + 1) % RememberedChanges;
}

void Boards::Apply(std::int64_t changedId, const std::vector<Standing>& entries) {
    std::set<std::int64_t> ids{changedId};
    const Standing* best = nullptr;
    for (const Standing& entry : entries) {
        ids.insert(entry.Id);
        if (best == nullptr || ListedBefore(KeyOf(entry), KeyOf(*best))) {
            best = &entry;
        }
    }
    const auto wanted = [&](std::int64_t id) -> const Standing* {
        for (const Standing& entry : entries) {
            if (entry.Id == id) {
                return &entry;
            }
        }
        return nullptr;
    };

    const std::unique_lock lock(mutex_);
    State& state = *state_;
    const auto remove = [&](Board& board, const BoardKey& key) {
        const auto place = static_cast<std::int64_t>(board.Tree.CountBefore(key));
        if (board.Tree.Erase(key)) {
            Touch(board, place);
            if (&board != &state.AllTimeBoard && board.Tree.Size() == 0) {
                monthsChanged_ = changes_;
            }
        }
    };
    const auto insert = [&](Board& board, const BoardKey& key) {
        if (board.Tree.Insert(key)) {
            Touch(board, static_cast<std::int64_t>(board.Tree.CountBefore(key)));
            if (&board != &state.AllTimeBoard && board.Tree.Size() == 1) {
                monthsChanged_ = changes_;
            }
        }
    };

    for (const std::int64_t id : ids) {
        const Standing* entry = wanted(id);
        Slot* slot = state.Ids.Find(id);
        if (slot != nullptr &&
            (entry == nullptr || state.MonthNames[slot->Month - 1] != entry->Month ||
             slot->Coins != entry->Coins || slot->CreatedMs != entry->CreatedMs)) {
            remove(state.MonthBoard(slot->Month), KeyOf(id, *slot));
            if (slot->InAllTime) {
                remove(state.AllTimeBoard, KeyOf(id, *slot));
            }
            *slot = Slot{};
            slot = nullptr;
        }
        if (entry != nullptr && slot == nullptr) {
            const std::uint16_t month = state.MonthNumber(entry->Month);
            insert(state.MonthBoard(month), KeyOf(*entry));
            state.Ids.At(id) = Slot{entry->Coins, month, false, entry->CreatedMs};
        }
    }
    for (const std::int64_t id : ids) {
        Slot* slot = state.Ids.Find(id);
        if (slot != nullptr && slot->InAllTime && (best == nullptr || best->Id != id)) {
            remove(state.AllTimeBoard, KeyOf(id, *slot));
            slot->InAllTime = false;
        }
    }
    if (best != nullptr) {
        Slot* slot = state.Ids.Find(best->Id);
        if (!slot->InAllTime) {
            insert(state.AllTimeBoard, KeyOf(*best));
            slot->InAllTime = true;
        }
    }
}

BoardSlice Boards::Page(const BoardId& board, std::int64_t offset, std::int64_t count) const {
    BoardSlice slice;
    const std::shared_lock lock(mutex_);
    slice.Stamp = changes_;
    const Board* found = state_->Find(board);
    if (found == nullptr) {
        return slice;
    }
    const RankTree& tree = found->Tree;
    slice.Total = static_cast<std::int64_t>(tree.Size());
    slice.Keys = tree.Range(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < slice.Keys.size(); ++i) {
        if (i > 0 && slice.Keys[i].Coins == slice.Keys[i - 1].Coins) {
            slice.Ranks.push_back(slice.Ranks.back());
        } else if (i > 0) {
            slice.Ranks.push_back(offset + static_cast<std::int64_t>(i) + 1);
        } else {
            slice.Ranks.push_back(static_cast<std::int64_t>(tree.CountAbove(slice.Keys[0].Coins)) +
                                  1);
        }
    }
    return slice;
}

std::int64_t Boards::RankOf(const BoardId& board, std::int32_t coins) const {
    const std::shared_lock lock(mutex_);
    const Board* found = state_->Find(board);
    return found == nullptr ? 1 : static_cast<std::int64_t>(found->Tree.CountAbove(coins)) + 1;
}

std::optional<std::int64_t> Boards::PlaceOf(const BoardId& board, const BoardKey& key) const {
    const std::shared_lock lock(mutex_);
    const Board* found = state_->Find(board);
    if (found == nullptr) {
        return std::nullopt;
    }
    const std::size_t before = found->Tree.CountBefore(key);
    const std::vector<BoardKey> there = found->Tree.Range(before, 1);
    if (there.empty() || !(there[0] == key)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(before);
}

std::int64_t Boards::Size(const BoardId& board) const {
    const std::shared_lock lock(mutex_);
    const Board* found = state_->Find(board);
    return found == nullptr ? 0 : static_cast<std::int64_t>(found->Tree.Size());
}

std::vector<BoardId> Boards::Months() const {
    const std::shared_lock lock(mutex_);
    std::vector<BoardId> months;
    for (auto place = state_->Months.rbegin(); place != state_->Months.rend(); ++place) {
        if (place->second.Tree.Size() > 0) {
            months.push_back(*BoardId::Named(place->first));
        }
    }
    return months;
}

BoardStamp Boards::Now() const {
    const std::shared_lock lock(mutex_);
    return changes_;
}

bool Boards::UnchangedBefore(const BoardId& board, BoardStamp since, std::int64_t end) const {
    const std::shared_lock lock(mutex_);
    if (since < replaced_) {
        return false;
    }
    const Board* found = state_->Find(board);
    if (found == nullptr || found->LastChange <= since) {
        return true;
    }
    if (found->Forgotten > since) {
        return false;
    }
    for (std::size_t i = 0; i < found->Remembered; ++i) {
        const Board::Change& change = found->Recent[i];
        if (change.Stamp > since && change.Place < end) {
            return false;
        }
    }
    return true;
}

bool Boards::MonthsUnchanged(BoardStamp since) const {
    const std::shared_lock lock(mutex_);
    return monthsChanged_ <= since;
}

}  // namespace pokoran::ranking
