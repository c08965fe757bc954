#pragma once
// The texts of every entry on the boards (its name's skeleton, its name, its comment) packed one
// record after another in large blocks, so that ten million entries cost their bytes and a few
// more, not three strings each. A record replaced or dropped leaves a hole; a block left mostly
// holes has its live records moved to the newest block and is freed, so that improvements over
// months do not make the memory grow.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace pokoran::ranking {

struct EntryTextsView {
    std::string_view Key;  // the name's skeleton
    std::string_view Name;
    std::string_view Comment;
};

class TextArena {
  public:
    using Ref = std::uint64_t;  // 0: no record

    // A record of entry `id`'s texts; it stays where it is until it is dropped or moved.
    Ref Add(std::int64_t id, const EntryTextsView& texts);
    EntryTextsView At(Ref ref) const;
    // Frees `ref`. Records of other entries may move then: `moved` learns each one's new place.
    void Drop(Ref ref, const std::function<void(std::int64_t id, Ref to)>& moved);

    std::size_t Bytes() const;  // held by the blocks, for the tests

  private:
    struct Block {
        std::unique_ptr<char[]> Data;
        std::uint32_t Capacity = 0;
        std::uint32_t Used = 0;
        std::uint32_t Live = 0;  // bytes of records not dropped
    };
    struct Record;
    Record Read(Ref ref) const;
    void StartBlock(std::size_t bytes);

    std::vector<Block> blocks_;
    std::vector<std::uint32_t> freeBlocks_;  // without data, to be used again
    std::uint32_t current_ = 0;              // the block records are added to, plus one
};

}  // namespace pokoran::ranking
