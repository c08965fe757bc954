#include "ranking/core/boards.h"

#include <boost/unordered/unordered_flat_set.hpp>

#include <algorithm>
#include <functional>
#include <mutex>
#include <queue>
#include <set>
#include <unordered_map>
#include <utility>

namespace pokoran::ranking {
namespace {

constexpr std::size_t RememberedChanges = 64;  // per board, for the pages rendered before them
constexpr std::size_t IdsPerChunk = 4096;

// Where one entry stands and where its texts are; month 0 means no entry with this id.
struct Slot {
    std::int32_t Coins = 0;
    std::uint16_t Month = 0;  // index into the month names, plus one
    bool InAllTime = false;   // its name's best, on the all-time board and first of its name
    std::int64_t CreatedMs = 0;
    TextArena::Ref Texts = 0;
    std::int64_t NextOfName = 0;  // another entry of the same name, in no order; 0 for none
};

// Slots by entry id, in chunks allocated where ids are used: ids are handed out in order, so
// this costs about 32 bytes an entry, without a hash table's per-entry nodes.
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
    const Slot* Find(std::int64_t id) const { return const_cast<IdIndex*>(this)->Find(id); }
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
    // Each name's best entry by the name's skeleton, read from the entry's own texts: a set of
    // ids rather than a map from copies of the skeletons.
    struct KeyHash {
        using is_transparent = void;
        const State* Of;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>()(key);
        }
        std::size_t operator()(std::int64_t id) const { return (*this)(Of->KeyOf(id)); }
    };
    struct KeyEqual {
        using is_transparent = void;
        const State* Of;
        bool operator()(std::int64_t a, std::int64_t b) const {
            return a == b || Of->KeyOf(a) == Of->KeyOf(b);
        }
        bool operator()(std::string_view key, std::int64_t id) const {
            return key == Of->KeyOf(id);
        }
        bool operator()(std::int64_t id, std::string_view key) const {
            return key == Of->KeyOf(id);
        }
    };

    State() : Names(0, KeyHash{this}, KeyEqual{this}) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::map<std::string, Board, std::less<>> Months;
    std::vector<std::string> MonthNames;  // by Slot::Month - 1
    Board AllTimeBoard;
    IdIndex Ids;
    TextArena Texts;
    boost::unordered_flat_set<std::int64_t, KeyHash, KeyEqual> Names;

    std::string_view KeyOf(std::int64_t id) const { return Texts.At(Ids.Find(id)->Texts).Key; }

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

    void DropTexts(Slot& slot) {
        if (slot.Texts == 0) {
            return;
        }
        Texts.Drop(slot.Texts,
                   [this](std::int64_t id, TextArena::Ref to) { Ids.Find(id)->Texts = to; });
        slot.Texts = 0;
    }
    Entry EntryOf(std::int64_t id, const Slot& slot) const {
        const EntryTextsView texts = slot.Texts == 0 ? EntryTextsView{} : Texts.At(slot.Texts);
        return {id,         MonthNames[slot.Month - 1], std::string(texts.Name),
                slot.Coins, std::string(texts.Comment), slot.CreatedMs,
                0};
    }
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
    ++entries_;
}

void Boards::Loader::FinishMonth() {
    if (month_) {
        state_->Months.find(monthName_)->second.Tree = month_->Finish();
        month_.reset();
    }
}

void Boards::Loader::Texts(std::int64_t id, const EntryTextsView& texts) {
    State& state = *state_;
    if (state.Names.empty()) {
        state.Names.reserve(entries_);  // at most one a name: never grown while loading
    }
    Slot* slot = state.Ids.Find(id);
    if (slot == nullptr || slot->Texts != 0) {
        return;
    }
    slot->Texts = state.Texts.Add(id, texts);
    const auto [best, first] = state.Names.insert(id);  // one look for a name met once
    if (first) {
        slot->InAllTime = true;
        return;
    }
    const std::int64_t bestId = *best;
    Slot& bestSlot = *state.Ids.Find(bestId);
    if (ListedBefore(KeyOf(id, *slot), KeyOf(bestId, bestSlot))) {
        state.Names.erase(best);
        bestSlot.InAllTime = false;
        slot->InAllTime = true;
        slot->NextOfName = bestId;
        state.Names.insert(id);
    } else {
        slot->NextOfName = bestSlot.NextOfName;
        bestSlot.NextOfName = id;
    }
}

Boards::Boards() : state_(std::make_unique<State>()) {}
Boards::~Boards() = default;

void Boards::Replace(Loader&& loaded) {
    loaded.FinishMonth();
    State& state = *loaded.state_;
    // The all-time board is each name's best in listing order: the months' boards merged, so
    // that no second copy of the keys is held nor sorted.
    struct Cursor {
        const RankTree* Tree;
        std::size_t Next = 0;  // the place after the keys taken
        std::vector<BoardKey> Keys;
        std::size_t At = 0;
        bool Refill() {
            constexpr std::size_t Chunk = 4096;
            Keys = Tree->Range(Next, Chunk);
            Next += Keys.size();
            At = 0;
            return !Keys.empty();
        }
    };
    std::vector<Cursor> cursors;
    for (const auto& [name, board] : state.Months) {
        cursors.push_back({&board.Tree, 0, {}, 0});
    }
    const auto after = [&](std::size_t a, std::size_t b) {
        return ListedBefore(cursors[b].Keys[cursors[b].At], cursors[a].Keys[cursors[a].At]);
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(after)> next(after);
    for (std::size_t i = 0; i < cursors.size(); ++i) {
        if (cursors[i].Refill()) {
            next.push(i);
        }
    }
    RankTree::Builder allTime;
    while (!next.empty()) {
        const std::size_t i = next.top();
        next.pop();
        Cursor& cursor = cursors[i];
        const BoardKey& key = cursor.Keys[cursor.At];
        if (const Slot* slot = state.Ids.Find(key.Id); slot != nullptr && slot->InAllTime) {
            allTime.Add(key);
        }
        if (++cursor.At < cursor.Keys.size() || cursor.Refill()) {
            next.push(i);
        }
    }
    state.AllTimeBoard.Tree = allTime.Finish();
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

void Boards::Apply(std::int64_t changedId, std::string_view skeleton,
                   const std::vector<Standing>& entries) {
    std::set<std::int64_t> ids{changedId};
    std::vector<const Standing*> bestFirst;
    for (const Standing& entry : entries) {
        ids.insert(entry.Id);
        bestFirst.push_back(&entry);
    }
    std::sort(bestFirst.begin(), bestFirst.end(), [](const Standing* a, const Standing* b) {
        return ListedBefore(KeyOf(*a), KeyOf(*b));
    });
    const Standing* best = bestFirst.empty() ? nullptr : bestFirst.front();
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
    // The name's entries as the boards hold them, unlinked from the name: linked anew below.
    if (const auto found = state.Names.find(skeleton); found != state.Names.end()) {
        for (std::int64_t id = *found; id != 0;) {
            ids.insert(id);
            Slot& slot = *state.Ids.Find(id);
            id = std::exchange(slot.NextOfName, 0);
        }
        state.Names.erase(found);
    }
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
            state.DropTexts(*slot);
            *slot = Slot{};
            slot = nullptr;
        }
        if (entry == nullptr) {
            continue;
        }
        const EntryTextsView texts{skeleton, entry->Name, entry->Comment};
        if (slot == nullptr) {
            const std::uint16_t month = state.MonthNumber(entry->Month);
            insert(state.MonthBoard(month), KeyOf(*entry));
            slot = &state.Ids.At(id);
            *slot = Slot{entry->Coins, month, false, entry->CreatedMs};
            slot->Texts = state.Texts.Add(id, texts);
            continue;
        }
        const EntryTextsView held = state.Texts.At(slot->Texts);
        if (held.Key != texts.Key || held.Name != texts.Name || held.Comment != texts.Comment) {
            // Shown differently in the same place: the pages showing it are out of date.
            Board& board = state.MonthBoard(slot->Month);
            Touch(board, static_cast<std::int64_t>(board.Tree.CountBefore(KeyOf(id, *slot))));
            if (slot->InAllTime) {
                Touch(state.AllTimeBoard,
                      static_cast<std::int64_t>(
                          state.AllTimeBoard.Tree.CountBefore(KeyOf(id, *slot))));
            }
            state.DropTexts(*slot);
            slot->Texts = state.Texts.Add(id, texts);
        }
    }
    for (const std::int64_t id : ids) {
        Slot* slot = state.Ids.Find(id);
        if (slot != nullptr && slot->InAllTime && (best == nullptr || best->Id != id)) {
            remove(state.AllTimeBoard, KeyOf(id, *slot));
            slot->InAllTime = false;
        }
    }
    if (best == nullptr) {
        return;
    }
    Slot* slot = state.Ids.Find(best->Id);
    if (!slot->InAllTime) {
        insert(state.AllTimeBoard, KeyOf(*best));
        slot->InAllTime = true;
    }
    for (std::size_t i = 0; i + 1 < bestFirst.size(); ++i) {
        state.Ids.Find(bestFirst[i]->Id)->NextOfName = bestFirst[i + 1]->Id;
    }
    state.Names.insert(best->Id);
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
    const std::vector<BoardKey> keys =
        tree.Range(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Entry& entry =
            slice.Entries.emplace_back(state_->EntryOf(keys[i].Id, *state_->Ids.Find(keys[i].Id)));
        if (i > 0 && keys[i].Coins == keys[i - 1].Coins) {
            entry.Rank = slice.Entries[i - 1].Rank;
        } else if (i > 0) {
            entry.Rank = offset + static_cast<std::int64_t>(i) + 1;
        } else {
            entry.Rank = static_cast<std::int64_t>(tree.CountAbove(keys[0].Coins)) + 1;
        }
    }
    return slice;
}

std::int64_t Boards::RankOf(const BoardId& board, std::int32_t coins) const {
    const std::shared_lock lock(mutex_);
    const Board* found = state_->Find(board);
    return found == nullptr ? 1 : static_cast<std::int64_t>(found->Tree.CountAbove(coins)) + 1;
}

std::optional<Entry> Boards::Player(const BoardId& board, std::string_view key) const {
    const std::shared_lock lock(mutex_);
    const State& state = *state_;
    const Board* found = state.Find(board);
    const auto best = state.Names.find(key);
    if (found == nullptr || best == state.Names.end()) {
        return std::nullopt;
    }
    std::int64_t id = *best;
    const Slot* slot = state.Ids.Find(id);
    if (!board.IsAllTime()) {
        const auto month =
            std::find(state.MonthNames.begin(), state.MonthNames.end(), board.Name());
        const auto number = static_cast<std::uint16_t>(month - state.MonthNames.begin() + 1);
        while (slot->Month != number) {
            id = slot->NextOfName;
            if (id == 0) {
                return std::nullopt;
            }
            slot = state.Ids.Find(id);
        }
    }
    Entry entry = state.EntryOf(id, *slot);
    entry.Rank = static_cast<std::int64_t>(found->Tree.CountAbove(slot->Coins)) + 1;
    return entry;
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
