#pragma once
// An entry on the rankings and what the boards in memory need to know of it.

#include <cstdint>
#include <string>

namespace pokoran::ranking {

struct Entry {
    std::int64_t Id = 0;
    std::string Month;  // "YYYY-MM", UTC: the month board it is on
    std::string Name;
    std::int32_t Coins = 0;
    std::string Comment;
    std::int64_t CreatedMs = 0;  // when these coins were entered
    std::int64_t Rank = 0;       // on the board it was read from; 0 where no board applies
};

enum class Outcome { Added, Improved, Kept };

// An entry whose row was written or removed; its name's other entries may rank differently.
struct Change {
    std::int64_t EntryId = 0;
    std::string Key;  // the name's skeleton (NameSkeleton): look-alike names are one name
};

// Where an entry stands and what it shows, as the boards in memory need it.
struct Standing {
    std::int64_t Id = 0;
    std::string Month;
    std::int32_t Coins = 0;
    std::int64_t CreatedMs = 0;
    std::string Name;
    std::string Comment;
};

}  // namespace pokoran::ranking
