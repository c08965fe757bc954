// Draws the menu icon in the usual hicolor sizes from the game's own reel picture: symbol 0,
// the caricature face, on its light blue reel ground.
// Usage: pokoran-make-icons OUTPUT-DIR SIZE... writes OUTPUT-DIR/SIZExSIZE/apps/pokoran.png.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "machine/image_items.h"
#include "platform/image_list.h"
#include "platform/png_file.h"

namespace {

using pokoran::platform::Colour;
using pokoran::platform::Surface;

constexpr int FaceSymbol = 0;

// The face's pattern centred in a square of its own ground colour.
Surface SquareFace(const pokoran::platform::ImageList& images) {
    const Surface face = images.Pattern(pokoran::Pictures::Reels, FaceSymbol);
    const int side = std::max(face.Width(), face.Height());
    Surface square(side, side);
    square.Fill(face.Pixel(0, 0));
    square.CopyOpaque(face, {0, 0, face.Width(), face.Height()}, (side - face.Width()) / 2,
                      (side - face.Height()) / 2);
    return square;
}

// Each target pixel is the average of the source area it covers, weighted by coverage, so the
// small sizes stay smooth and the large ones keep the pixel art's edges.
Surface Resample(const Surface& source, int size) {
    Surface target(size, size);
    const double scale = static_cast<double>(source.Width()) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double sum[3] = {0, 0, 0};
            double weight = 0;
            const double x0 = x * scale, x1 = (x + 1) * scale;
            const double y0 = y * scale, y1 = (y + 1) * scale;
            for (int sy = static_cast<int>(y0); sy < y1 && sy < source.Height(); ++sy) {
                const double h = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < x1 && sx < source.Width(); ++sx) {
                    const double w = (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0)) * h;
                    const Colour c = source.Pixel(sx, sy);
                    for (int channel = 0; channel < 3; ++channel) {
                        sum[channel] += w * ((c >> (8 * channel)) & 0xFF);
                    }
                    weight += w;
                }
            }
            Colour c = 0;
            for (int channel = 0; channel < 3; ++channel) {
                c |= static_cast<Colour>(sum[channel] / weight + 0.5) << (8 * channel);
            }
            target.SetPixel(x, y, c);
        }
    }
    return target;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: pokoran-make-icons OUTPUT-DIR SIZE...\n";
        return 2;
    }
    try {
        const pokoran::platform::ImageList images;
        const Surface face = SquareFace(images);
        for (int i = 2; i < argc; ++i) {
            const int size = std::atoi(argv[i]);
            const std::string sizeName = std::to_string(size) + "x" + std::to_string(size);
            const std::filesystem::path folder = std::filesystem::path(argv[1]) / sizeName / "apps";
            std::filesystem::create_directories(folder);
            pokoran::platform::WritePng((folder / "pokoran.png").string(), Resample(face, size));
        }
    } catch (const std::exception& failure) {
        std::cerr << "pokoran-make-icons: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
