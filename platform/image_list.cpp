#include "platform/image_list.h"

#include <stdexcept>

namespace pokoran::platform {

// Temporary until the picture decoder lands.
ImageList::ImageList() {
    throw std::runtime_error("image list not built yet");
}
int ImageList::PatternCount(int) const {
    return 0;
}
void ImageList::Draw(Surface&, int, int, int, int) const {}

}  // namespace pokoran::platform
