#include <gtest/gtest.h>

#include <chrono>

#include "store_fixture.h"

namespace pokoran::ranking {
namespace {

std::int64_t Ms(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
    using namespace std::chrono;
    const sys_days date =
        std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
    return duration_cast<milliseconds>((date + hours(hour) + minutes(minute)).time_since_epoch())
        .count();
}

struct Ranked {
    std::string Name;
    std::int32_t Coins;
    std::int64_t Rank;
    bool operator==(const Ranked&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Ranked& row) {
        return out << row.Name << " " << row.Coins << " rank " << row.Rank;
    }
};

std::vector<Ranked> Listing(Store& store, std::string_view month) {
    std::vector<Ranked> listing;
    for (const Entry& entry : store.Board(month, 0, PageSize).Entries) {
        listing.push_back({entry.Name, entry.Coins, entry.Rank});
    }
    return listing;
}

class StoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    testing::EmptyDatabase database_{GetParam()};
    std::unique_ptr<Store> store_ = database_.Open();
};

TEST_P(StoreTest, OneBestEntryPerNameAndMonthRankedByCoinsWithTiesSharingARank) {
    struct Step {
        const char* Name;
        std::int32_t Coins;
        std::int64_t At;
        Outcome Expected;
        std::int64_t Rank;  // in that month, after the step
    };
    const Step steps[] = {
        {"alice", 50, Ms(2026, 12, 1, 10), Outcome::Added, 1},
        {"bob", 70, Ms(2026, 12, 1, 11), Outcome::Added, 1},
        {"carol", 50, Ms(2026, 12, 1, 12), Outcome::Added, 2},
        {"dave", 30, Ms(2026, 12, 1, 13), Outcome::Added, 4},
        {"erin", 40, Ms(2026, 12, 1, 14), Outcome::Added, 4},
        {"alice", 50, Ms(2026, 12, 2), Outcome::Kept, 2},     // equal changes nothing
        {"alice", 40, Ms(2026, 12, 2), Outcome::Kept, 2},     // nor does lower
        {"dave", 50, Ms(2026, 12, 3), Outcome::Improved, 2},  // ties, listed after the earlier
        {"alice", 20, Ms(2027, 1, 1) - 1, Outcome::Kept, 2},  // the last moment of December
        {"alice", 20, Ms(2027, 1, 1), Outcome::Added, 1},     // January starts a new board
        {"bob", 10, Ms(2027, 1, 1, 1), Outcome::Added, 2},
    };
    for (const Step& step : steps) {
        const SubmitResult result = store_->Submit({step.Name, step.Coins, "c"}, step.At);
        EXPECT_EQ(result.Result, step.Expected) << step.Name << " " << step.Coins;
        EXPECT_EQ(result.Current.Rank, step.Rank) << step.Name << " " << step.Coins;
        EXPECT_EQ(result.Current.Month, MonthOf(step.At));
    }

    EXPECT_EQ(
        Listing(*store_, "2026-12"),
        (std::vector<Ranked>{
            {"bob", 70, 1}, {"alice", 50, 2}, {"carol", 50, 2}, {"dave", 50, 2}, {"erin", 40, 5}}));
    EXPECT_EQ(Listing(*store_, "2027-01"), (std::vector<Ranked>{{"alice", 20, 1}, {"bob", 10, 2}}));
    // All time: each name's best, whichever month it came from.
    EXPECT_EQ(
        Listing(*store_, AllTime),
        (std::vector<Ranked>{
            {"bob", 70, 1}, {"alice", 50, 2}, {"carol", 50, 2}, {"dave", 50, 2}, {"erin", 40, 5}}));
    EXPECT_EQ(store_->Months(), (std::vector<std::string>{"2027-01", "2026-12"}));

    const std::optional<Entry> dave = store_->Player("dave", "2026-12");
    ASSERT_TRUE(dave);
    EXPECT_EQ(dave->Coins, 50);
    EXPECT_EQ(dave->Rank, 2);
    EXPECT_EQ(dave->CreatedMs, Ms(2026, 12, 3));  // the improvement's time
    EXPECT_EQ(store_->Player("bob", "2027-01")->Rank, 2);
    EXPECT_EQ(store_->Player("bob", AllTime)->Rank, 1);
    EXPECT_EQ(store_->Player("erin", AllTime)->Rank, 5);
    EXPECT_FALSE(store_->Player("erin", "2027-01"));
    EXPECT_FALSE(store_->Player("zed", AllTime));
}

TEST_P(StoreTest, PagesOfAHundredAndModeratorRemoval) {
    for (int i = 0; i < 120; ++i) {
        store_->Submit({"p" + std::to_string(i), 1000 - i, ""}, Ms(2026, 12, 5, 0, i));
    }
    const SubmitResult last = store_->Submit({"last", 1, ""}, Ms(2026, 12, 6));
    EXPECT_EQ(last.Position, 120);
    const BoardPage second = store_->Board("2026-12", 100, 100);
    EXPECT_EQ(second.Total, 121);
    ASSERT_EQ(second.Entries.size(), 21u);
    EXPECT_EQ(second.Entries[0].Name, "p100");
    EXPECT_EQ(second.Entries[0].Rank, 101);

    const std::vector<Entry> all = store_->AllEntries();
    ASSERT_EQ(all.size(), 121u);
    EXPECT_LT(all.front().Id, all.back().Id);
    EXPECT_TRUE(store_->Remove(all.front().Id));
    EXPECT_FALSE(store_->Remove(all.front().Id));
    EXPECT_EQ(store_->Board("2026-12", 0, 1).Total, 120);
    EXPECT_EQ(store_->Board("2026-12", 0, 1).Entries[0].Name, "p1");
    // An id once removed is not handed out again.
    EXPECT_GT(store_->Submit({"p0", 5, ""}, Ms(2026, 12, 7)).Current.Id, all.back().Id);
}

TEST_P(StoreTest, SchemaIsVersionedKeptOnReopeningAndANewerOneIsRefused) {
    EXPECT_EQ(store_->Version(), SchemaVersion);
    store_->Submit({"名前", 9, "コメント"}, Ms(2026, 12, 1));
    store_ = database_.Open();
    EXPECT_EQ(store_->Version(), SchemaVersion);
    ASSERT_EQ(store_->AllEntries().size(), 1u);
    EXPECT_EQ(store_->AllEntries()[0].Name, "名前");
    EXPECT_EQ(store_->AllEntries()[0].Comment, "コメント");

    {
        const auto raw = OpenSqlDatabase(database_.Address());
        const auto tx = raw->Begin();
        tx->Run("UPDATE schema_version SET version = $1", {std::int64_t{SchemaVersion + 1}});
        tx->Commit();
    }
    EXPECT_THROW(database_.Open(), std::runtime_error);
}

TEST_P(StoreTest, NamesAndCommentsAreStoredAsGivenNotInterpreted) {
    const std::string name = "'); DROP TABLE entries;--";
    store_->Submit({name, 3, "$1 ? %s \"q\""}, Ms(2026, 12, 1));
    const std::optional<Entry> entry = store_->Player(name, "2026-12");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Comment, "$1 ? %s \"q\"");
    EXPECT_EQ(store_->Board("2026-12", 0, 10).Total, 1);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, StoreTest, ::testing::Values("sqlite"));
INSTANTIATE_TEST_SUITE_P(Postgres, StoreTest, ::testing::Values("postgres"));

}  // namespace
}  // namespace pokoran::ranking
