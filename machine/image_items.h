#pragma once

namespace pokoran {

// Item numbers of the image list, in their fixed order: the drawing code addresses the
// pictures by number. Lamps[n] is a pattern of Lamps, a symbol a pattern of Reels.
namespace Pictures {
enum Item : int {
    Board = 0,
    Lamps = 1,
    Reels = 2,
};
}  // namespace Pictures

}  // namespace pokoran
