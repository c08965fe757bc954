#include "ranking/core/text_arena.h"

#include <algorithm>
#include <cstring>

namespace pokoran::ranking {
namespace {

constexpr std::size_t BlockSize = std::size_t{1} << 20;
constexpr std::uint8_t Dropped = 1;
constexpr std::uint8_t KeyIsName = 2;  // most names are their own skeleton: kept once

std::size_t VarintSize(std::uint64_t value) {
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

char* PutVarint(char* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

const char* GetVarint(const char* in, std::uint64_t& value) {
    value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<std::uint8_t>(*in++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return in;
        }
    }
}

TextArena::Ref RefOf(std::size_t block, std::size_t offset) {
    return (static_cast<std::uint64_t>(block + 1) << 32) | offset;
}

}  // namespace

// A record: flags, the entry's id, the lengths of the texts (the key's only when it is not the
// name), then the texts.
struct TextArena::Record {
    std::uint8_t Flags = 0;
    std::int64_t Id = 0;
    std::size_t Size = 0;
    EntryTextsView Texts;
};

TextArena::Record TextArena::Read(Ref ref) const {
    const Block& block = blocks_[(ref >> 32) - 1];
    const char* start = block.Data.get() + (ref & 0xFFFFFFFF);
    Record record;
    record.Flags = static_cast<std::uint8_t>(*start);
    const char* at = start + 1;
    std::uint64_t id = 0;
    std::uint64_t keySize = 0;
    std::uint64_t nameSize = 0;
    std::uint64_t commentSize = 0;
    at = GetVarint(at, id);
    if ((record.Flags & KeyIsName) == 0) {
        at = GetVarint(at, keySize);
    }
    at = GetVarint(at, nameSize);
    at = GetVarint(at, commentSize);
    record.Id = static_cast<std::int64_t>(id);
    if ((record.Flags & KeyIsName) == 0) {
        record.Texts.Key = {at, keySize};
        at += keySize;
    }
    record.Texts.Name = {at, nameSize};
    at += nameSize;
    if ((record.Flags & KeyIsName) != 0) {
        record.Texts.Key = record.Texts.Name;
    }
    record.Texts.Comment = {at, commentSize};
    at += commentSize;
    record.Size = static_cast<std::size_t>(at - start);
    return record;
}

void TextArena::StartBlock(std::size_t bytes) {
    std::size_t index = blocks_.size();
    if (!freeBlocks_.empty()) {
        index = freeBlocks_.back();
        freeBlocks_.pop_back();
    } else {
        blocks_.emplace_back();
    }
    Block& block = blocks_[index];
    block.Capacity = static_cast<std::uint32_t>(std::max(BlockSize, bytes));
    block.Data = std::make_unique_for_overwrite<char[]>(block.Capacity);
    block.Used = block.Live = 0;
    current_ = static_cast<std::uint32_t>(index + 1);
}

TextArena::Ref TextArena::Add(std::int64_t id, const EntryTextsView& texts) {
    const bool keyIsName = texts.Key == texts.Name;
    const std::size_t size = 1 + VarintSize(static_cast<std::uint64_t>(id)) +
                             (keyIsName ? 0 : VarintSize(texts.Key.size()) + texts.Key.size()) +
                             VarintSize(texts.Name.size()) + texts.Name.size() +
                             VarintSize(texts.Comment.size()) + texts.Comment.size();
    if (current_ == 0 || blocks_[current_ - 1].Used + size > blocks_[current_ - 1].Capacity) {
        StartBlock(size);
    }
    Block& block = blocks_[current_ - 1];
    const Ref ref = RefOf(current_ - 1, block.Used);
    char* out = block.Data.get() + block.Used;
    *out++ = static_cast<char>(keyIsName ? KeyIsName : 0);
    out = PutVarint(out, static_cast<std::uint64_t>(id));
    if (!keyIsName) {
        out = PutVarint(out, texts.Key.size());
    }
    out = PutVarint(out, texts.Name.size());
    out = PutVarint(out, texts.Comment.size());
    for (const std::string_view text :
         {keyIsName ? std::string_view() : texts.Key, texts.Name, texts.Comment}) {
        if (!text.empty()) {
            std::memcpy(out, text.data(), text.size());
            out += text.size();
        }
    }
    block.Used += static_cast<std::uint32_t>(size);
    block.Live += static_cast<std::uint32_t>(size);
    return ref;
}

EntryTextsView TextArena::At(Ref ref) const {
    return Read(ref).Texts;
}

void TextArena::Drop(Ref ref, const std::function<void(std::int64_t id, Ref to)>& moved) {
    const std::size_t index = (ref >> 32) - 1;
    const Record dropped = Read(ref);
    blocks_[index].Data[ref & 0xFFFFFFFF] = static_cast<char>(dropped.Flags | Dropped);
    blocks_[index].Live -= static_cast<std::uint32_t>(dropped.Size);
    if (index + 1 == current_ || blocks_[index].Live * 2 > blocks_[index].Used) {
        return;
    }
    // Mostly holes: what is left moves to the newest block. The block's data stays until then,
    // so the texts being copied are valid while the vector of blocks grows.
    for (std::uint32_t offset = 0; offset < blocks_[index].Used;) {
        const Record record = Read(RefOf(index, offset));
        offset += static_cast<std::uint32_t>(record.Size);
        if ((record.Flags & Dropped) == 0) {
            moved(record.Id, Add(record.Id, record.Texts));
        }
    }
    Block& emptied = blocks_[index];
    emptied.Data.reset();
    emptied.Capacity = emptied.Used = emptied.Live = 0;
    freeBlocks_.push_back(static_cast<std::uint32_t>(index));
}

std::size_t TextArena::Bytes() const {
    std::size_t bytes = 0;
    for (const Block& block : blocks_) {
        bytes += block.Capacity;
    }
    return bytes;
}

}  // namespace pokoran::ranking
