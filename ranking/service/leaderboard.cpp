#include "ranking/service/leaderboard.h"

#include <algorithm>
#include <iostream>
#include <unordered_map>

namespace pokoran::ranking {
namespace {

std::int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Leaderboard::Leaderboard(Store& store, LeaderboardOptions options)
    : store_(store), options_(std::move(options)) {
    if (!options_.NowMs) {
        options_.NowMs = WallClockMs;
    }
    if (!options_.Log) {
        options_.Log = [](const std::string& line) {
            std::cerr << "pokoran-ranking: " << line << std::endl;
        };
    }
}

Leaderboard::~Leaderboard() {
    {
        const std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    if (follower_.joinable()) {
        follower_.join();
    }
}

void Leaderboard::Start() {
    store_.Changes().Listen();
    Load();
    follower_ = std::thread([this] { Follow(); });
}

void Leaderboard::Load() {
    const std::lock_guard lock(applyMutex_);
    Boards::Loader loader;
    lastChange_ = store_.Scan(
        [&](const Standing& standing) { loader.ByMonth(standing); },
        [&](std::string_view name, const Standing& standing) { loader.ByName(name, standing); });
    boards_.Replace(std::move(loader));
}

void Leaderboard::Refresh(const Change& change) {
    // Reading under the lock keeps the order: whichever refresh reads later applies later, so
    // the boards end as the database is, whatever order the changes are heard in.
    const std::lock_guard lock(applyMutex_);
    boards_.Apply(change.EntryId, store_.StandingsOf(change.Name));
}

void Leaderboard::Refresh(const std::vector<Change>& changes) {
    constexpr std::size_t Batch = 200;
    for (std::size_t start = 0; start < changes.size(); start += Batch) {
        const std::size_t end = std::min(changes.size(), start + Batch);
        std::vector<std::string> names;
        for (std::size_t i = start; i < end; ++i) {
            names.push_back(changes[i].Name);
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        const std::lock_guard lock(applyMutex_);
        const auto standings = store_.StandingsOf(names);
        for (std::size_t i = start; i < end; ++i) {
            boards_.Apply(changes[i].EntryId, standings.at(changes[i].Name));
        }
    }
}

bool Leaderboard::Pause(std::chrono::milliseconds time) {
    std::unique_lock lock(stopMutex_);
    return !stopSignal_.wait_for(lock, time, [&] { return stopping_; });
}

void Leaderboard::Follow() {
    ChangeFeed& feed = store_.Changes();
    bool lost = false;
    while (Pause(feed.Waits() ? std::chrono::milliseconds(0) : options_.Poll)) {
        try {
            if (lost) {
                feed.Listen();
                Load();  // what was missed meanwhile
                options_.Log("following the database's changes again");
                lost = false;
            }
            const ChangeFeed::Heard heard = feed.Next(lastChange_, options_.Poll);
            if (heard.Gap) {
                Load();
                continue;
            }
            Refresh(heard.Changes);
            lastChange_ = heard.Position;
        } catch (const std::exception& error) {
            options_.Log(std::string("cannot follow the database's changes: ") + error.what());
            lost = true;
            if (!Pause(std::chrono::seconds(1))) {
                return;
            }
        }
    }
}

Submitted Leaderboard::Submit(const Submission& submission) {
    const Written written = store_.Submit(submission, options_.NowMs());
    if (written.Result != Outcome::Kept) {
        Refresh({written.Current.Id, written.Current.Name});
    }
    Submitted submitted;
    submitted.Result = written.Result;
    submitted.Current = written.Current;
    const BoardId month = *BoardId::Named(written.Current.Month);
    submitted.Current.Rank = boards_.RankOf(month, written.Current.Coins);
    submitted.Place =
        boards_
            .PlaceOf(month, {written.Current.Coins, written.Current.CreatedMs, written.Current.Id})
            .value_or(0);
    return submitted;
}

BoardPage Leaderboard::Board(const BoardQuery& query) {
    const BoardSlice slice = boards_.Page(query.Board, query.Offset, query.Limit);
    BoardPage page;
    page.Total = slice.Total;
    page.Stamp = slice.Stamp;
    std::vector<std::int64_t> ids;
    for (const BoardKey& key : slice.Keys) {
        ids.push_back(key.Id);
    }
    std::unordered_map<std::int64_t, Entry> rows;
    for (Entry& entry : store_.EntriesByIds(ids)) {
        rows.emplace(entry.Id, std::move(entry));
    }
    for (std::size_t i = 0; i < slice.Keys.size(); ++i) {
        const BoardKey& key = slice.Keys[i];
        const auto place = rows.find(key.Id);
        if (place == rows.end()) {
            page.Settled = false;  // removed since: its change is on the way
            continue;
        }
        Entry& entry = place->second;
        page.Settled = page.Settled && entry.Coins == key.Coins && entry.CreatedMs == key.CreatedMs;
        // The coins and the date that place it, so that the page agrees with its order.
        entry.Coins = key.Coins;
        entry.CreatedMs = key.CreatedMs;
        entry.Rank = slice.Ranks[i];
        page.Entries.push_back(std::move(entry));
    }
    return page;
}

std::optional<Entry> Leaderboard::Player(const std::string& name, const BoardId& board) {
    std::optional<Entry> entry =
        board.IsAllTime() ? store_.Best(name) : store_.Find(board.Name(), name);
    if (entry) {
        entry->Rank = boards_.RankOf(board, entry->Coins);
    }
    return entry;
}

bool Leaderboard::Remove(std::int64_t id) {
    const std::optional<Change> change = store_.Remove(id);
    if (change) {
        Refresh(*change);
    }
    return change.has_value();
}

}  // namespace pokoran::ranking
