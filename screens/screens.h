#pragma once

#include <array>

#include "machine/machine_state.h"
#include "machine/tick.h"
#include "platform/image_list.h"
#include "platform/services.h"

namespace pokoran::screens {

// ReelSurfaces[1..3]: each reel's twelve strip cells, 50 x 480; element 0 unused.
using ReelSurfaces = std::array<platform::Surface, 4>;

// Everything a frame is drawn with.
struct FrameTools {
    platform::Surface& Back;
    platform::TextCanvas& Canvas;
    const platform::ImageList& Images;
    const ReelSurfaces& Reels;
};

// The three reel surfaces at their size, not yet painted.
ReelSurfaces MakeReelSurfaces();

// Paints the strips onto the reel surfaces (after every initialise and restore).
void PaintReelSurfaces(ReelSurfaces& reels, const platform::ImageList& images);

// Draws the frame of the tick just run (play, menu or password, as report.Handler says),
// from the state the tick left and the random numbers it drew. Does not flip.
void DrawFrame(const FrameTools& tools, const MachineState& state, const TickReport& report);

}  // namespace pokoran::screens
