#pragma once

#include <cstdint>

namespace pokoran {

// The coins and temperament kept between runs: what the coin file holds, what start-up takes
// from it, and what a replay script starts from. Plain values, no I/O.
struct StoredMachine {
    std::int32_t Coins = 0;
    std::int32_t Setting = 0;
    std::int32_t Mode = 0;
    std::int32_t StoredCheck = 0;  // line 4 as read; 0 where not read
    bool CheckPassed = false;      // false also when a number failed to convert

    bool operator==(const StoredMachine&) const = default;
};

}  // namespace pokoran
