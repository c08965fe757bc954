#pragma once
// The few katakana of the board's key guide, hand-set on an 8 by 8 grid: at this size a
// rasterised outline font loses strokes.

#include <string_view>

#include "canvas.h"

namespace pokoran::assetgen {

struct Kana {
    std::string_view Utf8;
    const char* Rows[8];
};

inline constexpr Kana kKana[] = {
    {"ベ",
     {"....#.#.", ".....#.#", "..#.....", ".#.#....", "#...#...", ".....#..", "......#.",
      ".......#"}},
    {"ッ",
     {"........", "........", "........", "#..#..#.", ".#..#.#.", ".....#..", "....#...",
      "..##...."}},
    {"ト",
     {"..#.....", "..#.....", "..##....", "..#.##..", "..#...#.", "..#.....", "..#.....",
      "..#....."}},
    {"メ",
     {"......#.", "......#.", ".#...#..", "..#.#...", "...#....", "..#.#...", ".#...#..",
      "#......."}},
    {"ニ",
     {"........", ".######.", "........", "........", "........", "........", "########",
      "........"}},
    {"ュ",
     {"........", "........", "........", ".####...", "....#...", "....#...", "#######.",
      "........"}},
    {"ー",
     {"........", "........", "........", "########", "........", "........", "........",
      "........"}},
    {"ス",
     {"#######.", "......#.", ".....#..", "....#...", "...##...", "..#..#..", ".#....#.",
      "#......#"}},
    {"タ",
     {"..#.....", ".######.", "#.....#.", ".##..#..", "...##...", "...#....", "..#.....",
      "##......"}},
    {"オ",
     {".....#..", ".....#..", "########", "....##..", "...#.#..", "..#..#..", "##...#..",
      "...##..."}},
    {"ワ",
     {"........", "#######.", "#.....#.", "#.....#.", ".....#..", "....#...", "..##....",
      "##......"}},
    {"リ",
     {"#....#..", "#....#..", "#....#..", "#....#..", ".....#..", "....#...", "...#....",
      ".##....."}},
};

// Katakana text with its top left at (x, y); each glyph advances 9 pixels.
inline Mask KanaText(int w, int h, int x, int y, std::string_view text) {
    Mask m(w, h);
    while (!text.empty()) {
        const Kana* found = nullptr;
        for (const auto& k : kKana)
            if (text.starts_with(k.Utf8))
                found = &k;
        if (!found) {
            text.remove_prefix(1);
            continue;
        }
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (found->Rows[row][col] == '#')
                    m.Set(x + col, y + row);
        text.remove_prefix(found->Utf8.size());
        x += 9;
    }
    return m;
}

inline int KanaTextWidth(int glyphs) {
    return glyphs > 0 ? glyphs * 9 - 1 : 0;
}

}  // namespace pokoran::assetgen
