#include "platform/scale_blit.h"

#include <algorithm>
#include <cstring>

namespace pokoran::platform {

namespace {

std::uint32_t* Row(const PixelTarget& target, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(target.Pixels) +
                                            static_cast<std::ptrdiff_t>(y) * target.Pitch);
}

// The colour of a 0x00BBGGRR word in the target's layout: as it is, red and blue swapped
// (X11's usual XRGB), or any other placement.
struct SameOrder {
    std::uint32_t operator()(Colour c) const { return c; }
};
struct SwappedOrder {
    std::uint32_t operator()(Colour c) const {
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
};
struct AnyOrder {
    PixelLayout Layout;
    std::uint32_t operator()(Colour c) const {
        return (c & 0xFF) << Layout.RedShift | (c >> 8 & 0xFF) << Layout.GreenShift |
               (c >> 16 & 0xFF) << Layout.BlueShift;
    }
};

// One source row, whole pixels only, at a factor known when compiled: the inner loop then
// stores `Factor` words and nothing else.
template <int Factor, typename Convert>
void ScaleRowAt(const Colour* in, int count, std::uint32_t* out, Convert convert) {
    for (int x = 0; x < count; ++x) {
        const std::uint32_t pixel = convert(in[x]);
        for (int i = 0; i < Factor; ++i) {
            out[x * Factor + i] = pixel;
        }
    }
}

// One source row into one target row; every other target row of the same source row is a
// plain copy of this one, which keeps the whole blit close to the cost of a copy.
template <typename Convert>
void ScaleRow(const Colour* in, int count, int factor, Convert convert, std::uint32_t* out,
              int left, int width) {
    if (left >= 0 && left + count * factor <= width) {
        switch (factor) {
            case 1:
                return ScaleRowAt<1>(in, count, out + left, convert);
            case 2:
                return ScaleRowAt<2>(in, count, out + left, convert);
            case 3:
                return ScaleRowAt<3>(in, count, out + left, convert);
            case 4:
                return ScaleRowAt<4>(in, count, out + left, convert);
            case 5:
                return ScaleRowAt<5>(in, count, out + left, convert);
            case 6:
                return ScaleRowAt<6>(in, count, out + left, convert);
            default:
                break;
        }
    }
    for (int x = 0; x < count; ++x) {
        const int first = std::max(left + x * factor, 0);
        const int last = std::min(left + (x + 1) * factor, width);
        if (first < last) {
            std::fill(out + first, out + last, convert(in[x]));
        }
    }
}

template <typename Convert>
void Scale(const Surface& picture, int factor, const PixelTarget& target, int left, int top,
           Convert convert) {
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
                 picture.Width(), factor, convert, out, left, target.Width);
        for (int row = first + 1; row < last; ++row) {
            std::memcpy(Row(target, row) + columnsFirst, out + columnsFirst, rowBytes);
        }
    }
}

}  // namespace

PixelTarget TargetOf(Surface& surface) {
    // Colour is 0x00BBGGRR.
    return {surface.Pixels().data(), surface.Width() * 4, surface.Width(), surface.Height(),
            PixelLayout{0, 8, 16}};
}

int WholeScale(int targetWidth, int targetHeight, int width, int height) {
    return std::max(1, std::min(targetWidth / width, targetHeight / height));
}

void ScaleNearest(const Surface& picture, int factor, const PixelTarget& target, int left,
                  int top) {
    const PixelLayout& layout = target.Layout;
    if (layout.RedShift == 0 && layout.GreenShift == 8 && layout.BlueShift == 16) {
        Scale(picture, factor, target, left, top, SameOrder{});
    } else if (layout.RedShift == 16 && layout.GreenShift == 8 && layout.BlueShift == 0) {
        Scale(picture, factor, target, left, top, SwappedOrder{});
    } else {
        Scale(picture, factor, target, left, top, AnyOrder{layout});
    }
}

}  // namespace pokoran::platform
