#include "machine/reels.h"
#include "screens/screens.h"

namespace pokoran::screens {

namespace {
constexpr int ReelItem = 2;
}

ReelSurfaces MakeReelSurfaces() {
    ReelSurfaces reels;
    for (int i = 1; i <= 3; ++i) {
        reels[i] = platform::Surface(ReelSurfaceWidth, ReelSurfaceHeight);
    }
    return reels;
}

// The twelve cells cover each surface entirely, so it is not cleared first.
void PaintReelSurfaces(ReelSurfaces& reels, const platform::ImageList& images) {
    for (int i = 1; i <= 3; ++i) {
        for (int cell = 0; cell < ReelCells; ++cell) {
            images.Draw(reels[i], ReelItem, ReelStrips[i][cell], 0, ReelCellHeight * cell);
        }
    }
}

}  // namespace pokoran::screens
