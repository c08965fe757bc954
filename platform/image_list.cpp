/*
 * Turns the built-in palette pictures into colour surfaces and draws single patterns from them,
 * clipped to the target. The constructor does the costly work once: it checks and colours each
 * picture and, for transparent ones, lists the stretches free of the key colour. Draw then finds
 * the pattern's rectangle and copies either the whole rectangle or just those stretches. Items and
 * their stretch lists share one index.
 */
#include "platform/image_list.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "assets/assets.h"

namespace pokoran::platform {

namespace {

// Each pixel looked up in the picture's own palette.
Surface ColourPicture(const assets::ImageItem& item) {
    const assets::IndexedPicture& indexed = item.Picture;
    const std::string name = item.Name;
    // The signs are tested first because a negative width would turn into a huge number in the
    // size_t product.
    if (indexed.Width <= 0 || indexed.Height <= 0 ||
        indexed.Pixels.size() != static_cast<std::size_t>(indexed.Width) * indexed.Height) {
        throw std::runtime_error("picture " + name + " has no pixels of its size");
    }
    Surface picture(indexed.Width, indexed.Height);
    std::vector<Colour>& out = picture.Pixels();
    for (std::size_t i = 0; i < indexed.Pixels.size(); ++i) {
        // Palettes may hold fewer colours than an index can name, so each index is checked before
        // the lookup.
        if (indexed.Pixels[i] >= indexed.Palette.size()) {
            throw std::runtime_error("picture " + name + " uses a colour outside its palette");
        }
        out[i] = indexed.Palette[indexed.Pixels[i]];
    }
    return picture;
}

}  // namespace

// Splits each row into stretches without the key colour. With K as the key, a row K A A K B gives
// {1, 2} and {4, 1}; a row of nothing but K gives an empty list. Columns count from the picture's
// left edge, not the pattern's.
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
        item.Picture = ColourPicture(asset);
        item.PatternWidth = asset.PatternWidth;
        item.PatternHeight = asset.PatternHeight;
        item.Transparent = asset.Transparent;
        item.KeyColour = asset.KeyColour;
        if (item.PatternWidth <= 0 || item.PatternHeight <= 0) {
            throw std::runtime_error(std::string("picture ") + asset.Name + " has no pattern size");
        }
        // An opaque item gets an empty entry, so that opaqueRuns_ and items_ stay in step. This
        // must come before the move below, which empties item.
        opaqueRuns_.push_back(item.Transparent ? OpaqueRuns(item.Picture, item.KeyColour)
                                               : std::vector<std::vector<OpaqueRun>>{});
        items_.push_back(std::move(item));
    }
}

int ImageList::PatternCount(int item) const {
    const Item& it = items_[item];
    // Whole patterns only: a 100-pixel width with 32-pixel patterns counts 3 columns, and the last
    // 4 pixels belong to none.
    return (it.Picture.Width() / it.PatternWidth) * (it.Picture.Height() / it.PatternHeight);
}

Rect ImageList::PatternRect(int item, int pattern) const {
    const Item& it = items_[item];
    const int columns = it.Picture.Width() / it.PatternWidth;
    // With 3 columns of 32 by 32 patterns, pattern 4 is column 1, row 1, so its corner is (32,
    // 32). The picture must be at least one pattern wide, or the division is by zero.
    return {(pattern % columns) * it.PatternWidth, (pattern / columns) * it.PatternHeight,
            it.PatternWidth, it.PatternHeight};
}

Surface ImageList::Pattern(int item, int pattern) const {
    return items_[item].Picture.Cut(PatternRect(item, pattern));
}

void ImageList::Draw(Surface& target, int item, int pattern, int x, int y) const {
    // Checked before PatternRect, which does no range check of its own.
    if (item < 0 || item >= Count() || pattern < 0 || pattern >= PatternCount(item)) {
        return;
    }
    const Item& it = items_[item];
    const Rect source = PatternRect(item, pattern);
    if (!it.Transparent) {
        target.CopyOpaque(it.Picture, source, x, y);
        return;
    }
    // The same pixels as target.CopyKeyed, a stretch at a time.
    const int firstRow = std::max(0, -y);
    // Rows above or below the target are skipped: at y = -3 drawing starts with row 3 of the
    // pattern. When the pattern lies wholly outside, endRow is not above firstRow and the loop
    // does not run.
    const int endRow = std::min(source.Height, target.Height() - y);
    for (int row = firstRow; row < endRow; ++row) {
        const Colour* in = it.Picture.Pixels().data() +
                           static_cast<std::size_t>(source.Y + row) * it.Picture.Width();
        Colour* out = target.Pixels().data() + static_cast<std::size_t>(y + row) * target.Width();
        for (const OpaqueRun& run : opaqueRuns_[item][source.Y + row]) {
            // Cut to the pattern, then to the target.
            int from = std::max(run.Column, source.X);
            int to = std::min(run.Column + run.Length, source.X + source.Width);
            // The target's left edge in picture columns: with source.X = 32 and x = -5 it is 37,
            // so five columns are cut and column 37 lands on target column 0.
            from = std::max(from, source.X - x);
            to = std::min(to, source.X - x + target.Width());
            if (from < to) {
                std::copy(in + from, in + to, out + (x + from - source.X));
            }
        }
    }
}

}  // namespace pokoran::platform
