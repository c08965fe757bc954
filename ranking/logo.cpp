#include "ranking/logo.h"

#include "platform/image_list.h"
#include "platform/png_file.h"

namespace pokoran::ranking {

std::string LogoPng() {
    const platform::ImageList images;
    platform::Surface logo(128, 40);  // the lettering at the board's top left
    logo.CopyOpaque(images[0].Picture, platform::Rect{0, 0, 128, 40}, 0, 0);
    const std::vector<unsigned char> png = platform::EncodePng(logo);
    return std::string(png.begin(), png.end());
}

}  // namespace pokoran::ranking
