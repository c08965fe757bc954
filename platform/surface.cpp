/*
 * Pixel operations on an in-memory picture: filling, cutting, copying with or without a
 * transparent colour, and finding the background around a shape. Both copies share one clipping
 * step, so their row loops need no bounds checks. Pixels are stored row by row without padding, at
 * y * width + x.
 */
#include "platform/surface.h"

#include <algorithm>

namespace pokoran::platform {

namespace {

// Clips a copy to both surfaces; false when nothing remains.
bool ClipCopy(const Surface& from, Rect& source, int& x, int& y, const Surface& to) {
    if (x >= to.Width() || y >= to.Height()) {
        return false;
    }
    // Trimming the left or top of the source moves the destination by the same amount, so the
    // remaining pixels keep their places. A source at X -4, 32 wide, drawn at x -10 becomes X 0,
    // width 28, x -6; the destination step below then makes it X 6, width 22, x 0.
    if (source.X < 0) {
        source.Width += source.X;
        x -= source.X;
        source.X = 0;
    }
    if (source.Y < 0) {
        source.Height += source.Y;
        y -= source.Y;
        source.Y = 0;
    }
    source.Width = std::min(source.Width, from.Width() - source.X);
    source.Height = std::min(source.Height, from.Height() - source.Y);
    if (x < 0) {
        source.X -= x;
        source.Width += x;
        x = 0;
    }
    if (y < 0) {
        source.Y -= y;
        source.Height += y;
        y = 0;
    }
    source.Width = std::min(source.Width, to.Width() - x);
    source.Height = std::min(source.Height, to.Height() - y);
    // A side trimmed past nothing has gone negative, so the test is for greater than zero.
    return source.Width > 0 && source.Height > 0;
}

}  // namespace

Surface::Surface(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, Black) {}

void Surface::SetPixel(int x, int y, Colour colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
        pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
    }
}

// The result keeps the full requested size; parts of `rect` outside this surface stay black from
// the constructor.
Surface Surface::Cut(Rect rect) const {
    Surface cut(rect.Width, rect.Height);
    cut.CopyOpaque(*this, rect, 0, 0);
    return cut;
}

void Surface::Fill(Colour colour) {
    std::fill(pixels_.begin(), pixels_.end(), colour);
}

void Surface::FillRect(Rect rect, Colour colour) {
    // Clipped to the surface: X -5 with width 10 fills columns 0 to 4.
    const int left = std::max(rect.X, 0);
    const int top = std::max(rect.Y, 0);
    const int right = std::min(rect.X + rect.Width, width_);
    const int bottom = std::min(rect.Y + rect.Height, height_);
    for (int y = top; y < bottom; ++y) {
        std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + left,
                    std::max(right - left, 0), colour);
    }
}

void Surface::CopyOpaque(const Surface& from, Rect source, int x, int y) {
    if (!ClipCopy(from, source, x, y, *this)) {
        return;
    }
    for (int row = 0; row < source.Height; ++row) {
        const Colour* in =
            from.pixels_.data() + static_cast<std::size_t>(source.Y + row) * from.width_ + source.X;
        std::copy_n(in, source.Width,
                    pixels_.data() + static_cast<std::size_t>(y + row) * width_ + x);
    }
}

// Pixels equal to `key` are skipped, leaving what was underneath. The comparison is exact, so a
// near match is copied.
void Surface::CopyKeyed(const Surface& from, Rect source, int x, int y, Colour key) {
    if (!ClipCopy(from, source, x, y, *this)) {
        return;
    }
    for (int row = 0; row < source.Height; ++row) {
        const Colour* in =
            from.pixels_.data() + static_cast<std::size_t>(source.Y + row) * from.width_ + source.X;
        Colour* out = pixels_.data() + static_cast<std::size_t>(y + row) * width_ + x;
        for (int column = 0; column < source.Width; ++column) {
            if (in[column] != key) {
                out[column] = in[column];
            }
        }
    }
}

// Flood fill from the edges: 0 for ground-coloured pixels connected to the border, 255 for the
// rest. Ground colour enclosed by the shape stays opaque, and a diagonal touch does not connect.
std::vector<std::uint8_t> OpacityAround(const Surface& picture, Colour ground) {
    const int width = picture.Width();
    const int height = picture.Height();
    std::vector<std::uint8_t> opacity(picture.Pixels().size(), 255);
    std::vector<int> pending;
    auto reach = [&](int x, int y) {
        const std::size_t at = static_cast<std::size_t>(y) * width + x;
        // A pixel is marked before it is queued, so it enters the list at most once, even though
        // corners are tried from two sides.
        if (opacity[at] != 0 && picture.Pixels()[at] == ground) {
            opacity[at] = 0;
            pending.push_back(static_cast<int>(at));
        }
    };
    for (int x = 0; x < width; ++x) {
        reach(x, 0);
        reach(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        reach(0, y);
        reach(width - 1, y);
    }
    // An explicit list replaces recursion, so a large background cannot exhaust the call stack.
    // The order of visits does not affect the result.
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        const int x = at % width;
        const int y = at / width;
        if (x > 0)
            reach(x - 1, y);
        if (x + 1 < width)
            reach(x + 1, y);
        if (y > 0)
            reach(x, y - 1);
        if (y + 1 < height)
            reach(x, y + 1);
    }
    return opacity;
}

}  // namespace pokoran::platform
