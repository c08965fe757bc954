#pragma once

#include <vector>

#include "platform/surface.h"

namespace pokoran::platform {

// The game's three pictures, in colour, from the built-in assets.
class ImageList {
  public:
    struct Item {
        Surface Picture;
        int PatternWidth = 0;
        int PatternHeight = 0;
        bool Transparent = false;
        Colour KeyColour = 0;
    };

    // Colours the built-in pictures. Throws std::runtime_error if one is malformed.
    ImageList();

    const Item& operator[](int item) const { return items_[item]; }
    int Count() const { return static_cast<int>(items_.size()); }
    // Number of patterns in an item, counted row by row.
    int PatternCount(int item) const;
    // Where pattern `pattern` of `item` lies in its picture (patterns go row by row).
    Rect PatternRect(int item, int pattern) const;
    // A copy of that pattern, for tools that place it elsewhere.
    Surface Pattern(int item, int pattern) const;
    // Draws pattern `pattern` of `item` with its top left at (x, y), leaving out the key
    // colour of a transparent item. A pattern beyond the last draws nothing.
    void Draw(Surface& target, int item, int pattern, int x, int y) const;

  private:
    // A stretch of one picture row without the key colour.
    struct OpaqueRun {
        int Column = 0;
        int Length = 0;
    };

    static std::vector<std::vector<OpaqueRun>> OpaqueRuns(const Surface& picture, Colour key);

    std::vector<Item> items_;
    // For transparent items, per item and picture row: keyed drawing copies these stretches
    // whole instead of testing every pixel.
    std::vector<std::vector<std::vector<OpaqueRun>>> opaqueRuns_;
};

}  // namespace pokoran::platform
