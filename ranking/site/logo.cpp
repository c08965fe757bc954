#include "ranking/site/logo.h"

#include "machine/image_items.h"
#include "platform/image_list.h"
#include "platform/png_file.h"

namespace pokoran::ranking {

std::string LogoPng() {
    const platform::ImageList images;
    // The lettering at the top left of the normal board.
    const platform::Surface logo = images.Pattern(Pictures::Board, 0).Cut({0, 0, 128, 40});
    const std::vector<unsigned char> png = platform::EncodePng(logo);
    return std::string(png.begin(), png.end());
}

}  // namespace pokoran::ranking
