#pragma once
// One board's order in memory: a B+ tree whose inner nodes count the keys below each child, so
// that the place of a key, the number of keys with more coins and the keys at any offset are
// found in O(log n). A board of ten million keys takes about 250 MB.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pokoran::ranking {

// What orders a board: more coins first, then the earlier entry, then the smaller id.
struct BoardKey {
    std::int32_t Coins = 0;
    std::int64_t CreatedMs = 0;
    std::int64_t Id = 0;
    bool operator==(const BoardKey&) const = default;
};

inline bool ListedBefore(const BoardKey& a, const BoardKey& b) {
    if (a.Coins != b.Coins) {
        return a.Coins > b.Coins;
    }
    if (a.CreatedMs != b.CreatedMs) {
        return a.CreatedMs < b.CreatedMs;
    }
    return a.Id < b.Id;
}

class RankTree {
    struct Node;
    struct Leaf;
    struct Inner;

  public:
    RankTree();
    ~RankTree();
    RankTree(RankTree&&) noexcept;
    RankTree& operator=(RankTree&&) noexcept;

    // Builds from keys already in listing order, without duplicates.
    static RankTree FromSorted(const std::vector<BoardKey>& keys);
    // The same from keys given one at a time, so that a board read from the database is not
    // held twice.
    class Builder {
      public:
        Builder();
        ~Builder();
        void Add(const BoardKey& key);  // in listing order
        RankTree Finish();

      private:
        std::vector<std::unique_ptr<Node>> leaves_;
        std::size_t size_ = 0;
    };

    // False when the key is there already.
    bool Insert(const BoardKey& key);
    // False when the key is not there.
    bool Erase(const BoardKey& key);

    std::size_t Size() const { return size_; }
    // How many keys are listed before `key`, whether it is there or not.
    std::size_t CountBefore(const BoardKey& key) const;
    // How many keys hold more than `coins`: a key's rank is this plus one, so equal coins share
    // a rank.
    std::size_t CountAbove(std::int32_t coins) const;
    // Up to `count` keys in listing order, starting at place `offset` (from 0).
    std::vector<BoardKey> Range(std::size_t offset, std::size_t count) const;

    // For the tests: the invariants of the tree hold (ordered keys, right counts, no node
    // below its minimum except the root, all leaves at one depth).
    bool Valid() const;

  private:
    struct Step;
    // The leaf where `key` belongs, with the inner nodes and children passed on the way.
    Leaf* Descend(const BoardKey& key, std::vector<Step>& path);

    std::unique_ptr<Node> root_;
    std::size_t size_ = 0;
};

}  // namespace pokoran::ranking
