#include "screens/screens.h"

namespace pokoran::screens {

// Temporary until the screens land.
void PaintReelSurfaces(ReelSurfaces&, const platform::ImageList&) {}
void DrawFrame(const FrameTools&, const MachineState&, const TickReport&) {}

}  // namespace pokoran::screens
