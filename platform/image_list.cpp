#include "platform/image_list.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "assets/assets.h"

namespace pokoran::platform {

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// An 8-bit indexed BMP, each pixel looked up in its own palette.
Surface DecodeIndexedBmp(const assets::ImageItem& item) {
    SDL_RWops* bytes = SDL_RWFromConstMem(item.Bmp.data(), static_cast<int>(item.Bmp.size()));
    std::unique_ptr<SDL_Surface, SurfaceDeleter> bmp(SDL_LoadBMP_RW(bytes, 1));
    const std::string name = item.Name;
    if (!bmp) {
        throw std::runtime_error("picture " + name + " cannot be read: " + SDL_GetError());
    }
    const SDL_Palette* palette = bmp->format->palette;
    if (bmp->format->BitsPerPixel != 8 || palette == nullptr) {
        throw std::runtime_error("picture " + name + " is not an 8-bit indexed picture");
    }
    Surface picture(bmp->w, bmp->h);
    const auto* rows = static_cast<const Uint8*>(bmp->pixels);
    for (int y = 0; y < bmp->h; ++y) {
        const Uint8* row = rows + static_cast<std::ptrdiff_t>(y) * bmp->pitch;
        for (int x = 0; x < bmp->w; ++x) {
            if (row[x] >= palette->ncolors) {
                throw std::runtime_error("picture " + name + " uses a colour outside its palette");
            }
            const SDL_Color c = palette->colors[row[x]];
            picture.SetPixel(x, y, Colour{c.r} | (Colour{c.g} << 8) | (Colour{c.b} << 16));
        }
    }
    return picture;
}

}  // namespace

std::vector<std::vector<ImageList::OpaqueRun>> ImageList::OpaqueRuns(const Surface& picture,
                                                                     Colour key) {
    std::vector<std::vector<OpaqueRun>> rows(static_cast<std::size_t>(picture.Height()));
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width();) {
            if (picture.Pixel(x, y) == key) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < picture.Width() && picture.Pixel(x, y) != key) {
                ++x;
            }
            rows[y].push_back({first, x - first});
        }
    }
    return rows;
}

ImageList::ImageList() {
    for (const assets::ImageItem& asset : assets::ImageItems()) {
        Item item;
        item.Picture = DecodeIndexedBmp(asset);
        item.PatternWidth = asset.PatternWidth;
        item.PatternHeight = asset.PatternHeight;
        item.Transparent = asset.Transparent;
        item.KeyColour = asset.KeyColour;
        if (item.PatternWidth <= 0 || item.PatternHeight <= 0) {
            throw std::runtime_error(std::string("picture ") + asset.Name + " has no pattern size");
        }
        opaqueRuns_.push_back(item.Transparent ? OpaqueRuns(item.Picture, item.KeyColour)
                                               : std::vector<std::vector<OpaqueRun>>{});
        items_.push_back(std::move(item));
    }
}

int ImageList::PatternCount(int item) const {
    const Item& it = items_[item];
    return (it.Picture.Width() / it.PatternWidth) * (it.Picture.Height() / it.PatternHeight);
}

void ImageList::Draw(Surface& target, int item, int pattern, int x, int y) const {
    if (item < 0 || item >= Count() || pattern < 0 || pattern >= PatternCount(item)) {
        return;
    }
    const Item& it = items_[item];
    const int columns = it.Picture.Width() / it.PatternWidth;
    const Rect source{(pattern % columns) * it.PatternWidth, (pattern / columns) * it.PatternHeight,
                      it.PatternWidth, it.PatternHeight};
    if (!it.Transparent) {
        target.CopyOpaque(it.Picture, source, x, y);
        return;
    }
    // The same pixels as target.CopyKeyed, a stretch at a time.
    const int firstRow = std::max(0, -y);
    const int endRow = std::min(source.Height, target.Height() - y);
    for (int row = firstRow; row < endRow; ++row) {
        const Colour* in = it.Picture.Pixels().data() +
                           static_cast<std::size_t>(source.Y + row) * it.Picture.Width();
        Colour* out = target.Pixels().data() + static_cast<std::size_t>(y + row) * target.Width();
        for (const OpaqueRun& run : opaqueRuns_[item][source.Y + row]) {
            // Cut to the pattern, then to the target.
            int from = std::max(run.Column, source.X);
            int to = std::min(run.Column + run.Length, source.X + source.Width);
            from = std::max(from, source.X - x);
            to = std::min(to, source.X - x + target.Width());
            if (from < to) {
                std::copy(in + from, in + to, out + (x + from - source.X));
            }
        }
    }
}

}  // namespace pokoran::platform
