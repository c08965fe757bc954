// The packed texts of the boards: every record reads back as written through replacements and
// drops, records moved out of emptied blocks are reported, and the memory follows what is live.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "ranking/core/text_arena.h"

namespace pokoran::ranking {
namespace {

struct Held {
    std::string Key, Name, Comment;
};

TEST(TextArena, RecordsReadBackThroughReplacementsDropsAndMoves) {
    TextArena arena;
    std::map<std::int64_t, std::pair<TextArena::Ref, Held>> live;
    const auto moved = [&](std::int64_t id, TextArena::Ref to) {
        ASSERT_TRUE(live.count(id)) << "a dropped record moved: " << id;
        live[id].first = to;
    };
    std::mt19937 random(7);
    const auto text = [&](std::size_t most) {
        std::string out(random() % (most + 1), 'a');
        for (char& c : out) {
            c = static_cast<char>('a' + random() % 26);
        }
        return out;
    };
    // Ids of every size, empty texts, a key that is the name and one that is not, a comment far
    // longer than any allowed (a record larger than a block).
    for (std::int64_t id = 1; id <= 60000; ++id) {
        Held held{text(12), text(12), text(60)};
        if (id % 3 == 0) {
            held.Key = held.Name;
        }
        if (id == 777) {
            held.Comment = std::string(3 << 20, 'x');
        }
        const std::int64_t wide = id * 1000003;
        live[wide] = {arena.Add(wide, {held.Key, held.Name, held.Comment}), held};
    }
    // Replace and drop at random, as improvements and removals do, far past the first blocks.
    for (int step = 0; step < 400000; ++step) {
        auto place = live.lower_bound(static_cast<std::int64_t>(random() % 60000) * 1000003);
        if (place == live.end()) {
            continue;
        }
        const std::int64_t id = place->first;
        const TextArena::Ref old = place->second.first;
        live.erase(place);
        arena.Drop(old, moved);
        if (step % 4 != 0) {
            Held held{text(12), text(12), text(40)};
            live[id] = {arena.Add(id, {held.Key, held.Name, held.Comment}), held};
        }
    }
    std::size_t bytes = 0;
    for (const auto& [id, record] : live) {
        const EntryTextsView view = arena.At(record.first);
        ASSERT_EQ(view.Key, record.second.Key) << id;
        ASSERT_EQ(view.Name, record.second.Name) << id;
        ASSERT_EQ(view.Comment, record.second.Comment) << id;
        bytes += record.second.Name.size() + record.second.Comment.size() + 16;
    }
    // Blocks mostly holes were emptied: what is held stays near what is live.
    EXPECT_LT(arena.Bytes(), 3 * bytes + (std::size_t{2} << 20));
}

}  // namespace
}  // namespace pokoran::ranking
