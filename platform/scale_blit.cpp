#include "platform/scale_blit.h"

#include <algorithm>
#include <cstring>

namespace pokoran::platform {

namespace {

std::uint32_t* Row(const PixelTarget& target, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(target.Pixels) +
                                            static_cast<std::ptrdiff_t>(y) * target.Pitch);
}

// One source row into one target row; every other target row of the same source row is a
// plain copy of this one, which keeps the whole blit close to the cost of a copy.
void ScaleRow(const Colour* in, int count, int factor, const PixelLayout& layout,
              std::uint32_t* out, int left, int width) {
    const bool sameLayout =
        layout.RedShift == 0 && layout.GreenShift == 8 && layout.BlueShift == 16;
    for (int x = 0; x < count; ++x) {
        const int first = std::max(left + x * factor, 0);
        const int last = std::min(left + (x + 1) * factor, width);
        if (first >= last) {
            continue;
        }
        const Colour c = in[x];
        const std::uint32_t pixel = sameLayout ? c
                                               : (c & 0xFF) << layout.RedShift |
                                                     (c >> 8 & 0xFF) << layout.GreenShift |
                                                     (c >> 16 & 0xFF) << layout.BlueShift;
        std::fill(out + first, out + last, pixel);
    }
}

}  // namespace

int WholeScale(int targetWidth, int targetHeight, int width, int height) {
    return std::max(1, std::min(targetWidth / width, targetHeight / height));
}

void ScaleNearest(const Surface& picture, int factor, const PixelTarget& target, int left,
                  int top) {
    const int columnsFirst = std::max(left, 0);
    const int columnsLast = std::min(left + picture.Width() * factor, target.Width);
    if (columnsFirst >= columnsLast) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(columnsLast - columnsFirst) * 4;
    for (int y = 0; y < picture.Height(); ++y) {
        const int first = std::max(top + y * factor, 0);
        const int last = std::min(top + (y + 1) * factor, target.Height);
        if (first >= last) {
            continue;
        }
        std::uint32_t* out = Row(target, first);
        ScaleRow(picture.Pixels().data() + static_cast<std::size_t>(y) * picture.Width(),
                 picture.Width(), factor, target.Layout, out, left, target.Width);
        for (int row = first + 1; row < last; ++row) {
            std::memcpy(Row(target, row) + columnsFirst, out + columnsFirst, rowBytes);
        }
    }
}

}  // namespace pokoran::platform
