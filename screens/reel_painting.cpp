#include "machine/image_items.h"
#include "machine/reels.h"
#include "screens/screens.h"

namespace pokoran::screens {

ReelSurfaces MakeReelSurfaces() {
    ReelSurfaces reels;
    for (int i = 1; i <= ReelCount; ++i) {
        reels[i] = platform::Surface(ReelSurfaceWidth, ReelSurfaceHeight);
    }
    return reels;
}

// The twelve cells cover each surface entirely, so it is not cleared first.
void PaintReelSurfaces(ReelSurfaces& reels, const platform::ImageList& images) {
    for (int i = 1; i <= ReelCount; ++i) {
        for (int cell = 0; cell < ReelCells; ++cell) {
            images.Draw(reels[i], Pictures::Reels, ReelStrips[i][cell], 0, ReelCellHeight * cell);
        }
    }
}

}  // namespace pokoran::screens
