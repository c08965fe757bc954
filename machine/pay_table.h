#pragma once

#include <array>
#include <cstdint>

namespace pokoran {

inline constexpr std::int32_t AnySymbol = -1;

// Prizes the game reacts to beyond paying them: the top prize makes the board flash and the
// third reel may crawl towards it; each has its own clip.
inline constexpr std::int32_t TopPrize = 200;  // three of symbol 0
inline constexpr std::int32_t DungPrize = 5;   // three of symbol 4

struct PayRow {
    std::array<std::int32_t, 3> Symbols;  // reels 1, 2, 3; AnySymbol matches every symbol
    std::int32_t Prize;
};

// What one line pays: the first row it matches, in this order (the board shows the same).
inline constexpr std::array<PayRow, 8> PayTable = {{
    {{0, 0, 0}, TopPrize},
    {{1, 1, 1}, 50},
    {{2, 2, 2}, 25},
    {{3, 3, 3}, 15},
    {{4, 4, 4}, DungPrize},
    {{5, 5, 5}, 10},
    {{5, 5, AnySymbol}, 4},
    {{5, AnySymbol, AnySymbol}, 2},
}};

constexpr std::int32_t LinePrize(std::int32_t first, std::int32_t second, std::int32_t third) {
    const std::array<std::int32_t, 3> line = {first, second, third};
    for (const PayRow& row : PayTable) {
        bool matches = true;
        for (int i = 0; i < 3; ++i) {
            matches = matches && (row.Symbols[i] == AnySymbol || row.Symbols[i] == line[i]);
        }
        if (matches) {
            return row.Prize;
        }
    }
    return 0;
}

}  // namespace pokoran
