// The rank tree against a sorted vector doing the same: places, ranks and ranges after every
// kind of change, through splits, merges and borrowing at every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ranking/core/rank_tree.h"

namespace pokoran::ranking {
namespace {

struct Brute {
    std::vector<BoardKey> Keys;  // in listing order

    bool Insert(const BoardKey& key) {
        const auto place = std::lower_bound(Keys.begin(), Keys.end(), key, ListedBefore);
        if (place != Keys.end() && *place == key) {
            return false;
        }
        Keys.insert(place, key);
        return true;
    }
    bool Erase(const BoardKey& key) {
        const auto place = std::lower_bound(Keys.begin(), Keys.end(), key, ListedBefore);
        if (place == Keys.end() || !(*place == key)) {
            return false;
        }
        Keys.erase(place);
        return true;
    }
    std::size_t CountBefore(const BoardKey& key) const {
        return static_cast<std::size_t>(
            std::lower_bound(Keys.begin(), Keys.end(), key, ListedBefore) - Keys.begin());
    }
    std::size_t CountAbove(std::int32_t coins) const {
        return static_cast<std::size_t>(std::count_if(
            Keys.begin(), Keys.end(), [&](const BoardKey& key) { return key.Coins > coins; }));
    }
};

void ExpectSame(const RankTree& tree, const Brute& brute, std::mt19937& random) {
    ASSERT_TRUE(tree.Valid());
    ASSERT_EQ(tree.Size(), brute.Keys.size());
    std::uniform_int_distribution<std::size_t> anywhere(0, brute.Keys.size() + 5);
    for (int probe = 0; probe < 5; ++probe) {
        const std::size_t offset = anywhere(random);
        const std::size_t end = std::min(brute.Keys.size(), offset + 7);
        const std::vector<BoardKey> expected(
            brute.Keys.begin() + static_cast<std::ptrdiff_t>(std::min(offset, brute.Keys.size())),
            brute.Keys.begin() + static_cast<std::ptrdiff_t>(end));
        ASSERT_EQ(tree.Range(offset, 7), expected) << offset;
    }
    for (std::int32_t coins = -1; coins <= 21; coins += 3) {
        ASSERT_EQ(tree.CountAbove(coins), brute.CountAbove(coins)) << coins;
    }
}

TEST(RankTree, AgreesWithASortedVectorThroughInsertsAndErasures) {
    std::mt19937 random(20261215);
    // Few coin values and times, so that ties on coins and on times are common.
    std::uniform_int_distribution<std::int32_t> coins(0, 20);
    std::uniform_int_distribution<std::int64_t> time(0, 30);
    std::uniform_int_distribution<std::int64_t> id(0, 3000);
    RankTree tree;
    Brute brute;
    // Grows past several levels, shrinks to nothing, grows again.
    for (const auto& [steps, insertShare] :
         std::vector<std::pair<int, int>>{{12000, 80}, {16000, 15}, {4000, 60}}) {
        for (int step = 0; step < steps; ++step) {
            const BoardKey key{coins(random), time(random), id(random)};
            if (static_cast<int>(random() % 100) < insertShare) {
                ASSERT_EQ(tree.Insert(key), brute.Insert(key));
            } else if (!brute.Keys.empty() && random() % 2 == 0) {
                // A key that is there, so that erasures really happen.
                const BoardKey present = brute.Keys[random() % brute.Keys.size()];
                ASSERT_TRUE(tree.Erase(present));
                brute.Erase(present);
            } else {
                ASSERT_EQ(tree.Erase(key), brute.Erase(key));
            }
            ASSERT_EQ(tree.CountBefore(key), brute.CountBefore(key));
            if (step % 500 == 0) {
                ExpectSame(tree, brute, random);
            }
        }
        ExpectSame(tree, brute, random);
    }
}

TEST(RankTree, BuildsFromSortedKeysOfAnySizeAndThenChangesLikeAnyOther) {
    std::mt19937 random(7);
    for (const std::size_t size : {0u, 1u, 31u, 56u, 63u, 64u, 65u, 129u, 3585u, 200000u}) {
        Brute brute;
        for (std::size_t i = 0; i < size; ++i) {
            brute.Keys.push_back({static_cast<std::int32_t>(1000000 - i / 3),
                                  static_cast<std::int64_t>(i % 3), static_cast<std::int64_t>(i)});
        }
        RankTree tree = RankTree::FromSorted(brute.Keys);
        ExpectSame(tree, brute, random);
        for (std::size_t i = 0; i < std::min<std::size_t>(size, 500); ++i) {
            const BoardKey gone = brute.Keys[random() % brute.Keys.size()];
            ASSERT_TRUE(tree.Erase(gone));
            brute.Erase(gone);
            const BoardKey added{static_cast<std::int32_t>(random() % 2000000), 5,
                                 static_cast<std::int64_t>(size + i)};
            ASSERT_TRUE(tree.Insert(added));
            brute.Insert(added);
        }
        ExpectSame(tree, brute, random);
    }
}

}  // namespace
}  // namespace pokoran::ranking
