#pragma once

#include <cstdint>
#include <vector>

namespace pokoran::platform {

// 0x00BBGGRR, the game's own way of writing colours.
using Colour = std::uint32_t;

inline constexpr Colour Black = 0x000000;
inline constexpr Colour Red = 0x0000FF;
inline constexpr Colour Blue = 0xFF0000;
inline constexpr Colour White = 0xFFFFFF;
inline constexpr Colour Aqua = 0xFFFF00;
inline constexpr Colour Purple = 0x800080;
inline constexpr Colour Lime = 0x00FF00;

struct Rect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// A picture in memory, true colour. The back surface, the reel surfaces and the image-list
// pictures are all Surfaces, so the window and the headless runs draw identical pixels.
class Surface {
  public:
    Surface() = default;
    Surface(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row-major pixels, Width() per row.
    const std::vector<Colour>& Pixels() const { return pixels_; }
    std::vector<Colour>& Pixels() { return pixels_; }
    Colour Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    void SetPixel(int x, int y, Colour colour);  // ignores points outside

    // A copy of `rect`; what lies outside this surface is black.
    Surface Cut(Rect rect) const;

    void Fill(Colour colour);
    void FillRect(Rect rect, Colour colour);  // clipped

    // Copies `source` (clipped to `from`'s bounds) with its top left at (x, y), clipped to
    // this surface with the source cut in step. Nothing is drawn when (x, y) is at or past the
    // right or bottom edge or nothing remains.
    void CopyOpaque(const Surface& from, Rect source, int x, int y);
    // The same, leaving out pixels of the key colour.
    void CopyKeyed(const Surface& from, Rect source, int x, int y, Colour key);

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Colour> pixels_;
};

// Opacity per pixel of `picture`, row by row: 0 for the pixels of colour `ground` that reach
// the picture's edge through that colour (the background around what is drawn), 255 for the
// rest, ground-coloured pixels enclosed by the drawing included.
std::vector<std::uint8_t> OpacityAround(const Surface& picture, Colour ground);

}  // namespace pokoran::platform
