#pragma once

#include <cstdint>

#include "platform/surface.h"

namespace pokoran::platform {

// Where a 32-bit window pixel keeps its red, green and blue bytes.
struct PixelLayout {
    int RedShift = 16;
    int GreenShift = 8;
    int BlueShift = 0;
};

// A 32-bit picture in someone else's memory, as a window surface is.
struct PixelTarget {
    std::uint32_t* Pixels = nullptr;
    int Pitch = 0;  // bytes a row
    int Width = 0;
    int Height = 0;
    PixelLayout Layout;
};

// A Surface's own pixels as a target, so a picture can be enlarged into another picture.
PixelTarget TargetOf(Surface& surface);

// The largest whole factor at which a `width` x `height` picture fits, at least 1.
int WholeScale(int targetWidth, int targetHeight, int width, int height);

// Copies `picture` enlarged `factor` times, nearest neighbour, with its top left at
// (left, top) of `target`, clipped to it.
void ScaleNearest(const Surface& picture, int factor, const PixelTarget& target, int left, int top);

}  // namespace pokoran::platform
