// Choosing how the window shows its pictures, and the whole-factor enlargement of the surface
// path.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/present_path.h"
#include "platform/scale_blit.h"

namespace pokoran::platform {
namespace {

TEST(PresentPathTest, TheRendererOnlyWhereOpenGlRunsOnHardwareUnlessForced) {
    // The baseline that leads to the renderer. Most cases change a single fact of it, so a wrong
    // result points to the rule for that fact.
    PresentFacts gpu;
    gpu.RenderNode = true;
    gpu.Display = ":0";
    struct Case {
        const char* what;
        PresentFacts facts;
        PresentPath path;
    };
    // Changes a copy, so no case affects the baseline or the cases after it.
    auto with = [&](auto change) {
        PresentFacts facts = gpu;
        change(facts);
        return facts;
    };
    // A display name counts as local when nothing or "unix" stands before the colon.
    // "localhost:10.0" does not, because ssh forwarding uses that form. A forced choice outranks
    // the other facts, as the last case shows without a render node.
    const Case cases[] = {
        {"a local GPU", gpu, PresentPath::Renderer},
        {"unix socket display", with([](auto& f) { f.Display = "unix:0"; }), PresentPath::Renderer},
        {"no render node", with([](auto& f) { f.RenderNode = false; }), PresentPath::Surface},
        {"LIBGL_ALWAYS_SOFTWARE", with([](auto& f) { f.SoftwareForced = true; }),
         PresentPath::Surface},
        {"llvmpipe", with([](auto& f) { f.GalliumDriver = "llvmpipe"; }), PresentPath::Surface},
        {"softpipe", with([](auto& f) { f.GalliumDriver = "softpipe"; }), PresentPath::Surface},
        {"ssh forwarding", with([](auto& f) { f.Display = "localhost:10.0"; }),
         PresentPath::Surface},
        {"another host", with([](auto& f) { f.Display = "box.lan:0"; }), PresentPath::Surface},
        {"forced surface", with([](auto& f) { f.Forced = "surface"; }), PresentPath::Surface},
        {"forced renderer without GPU", with([](auto& f) {
             f.Forced = "renderer";
             f.RenderNode = false;
         }),
         PresentPath::Renderer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChoosePresentPath(c.facts), c.path) << c.what;
    }
    // An unknown forced value is an error and does not fall back to automatic choice.
    EXPECT_THROW(ChoosePresentPath(with([](auto& f) { f.Forced = "gl"; })), std::invalid_argument);
}

// The target as words, and the colour of one of its pixels back in 0x00BBGGRR.
struct Target {
    int Width, Height;
    PixelLayout Layout;
    // Width and Height must be declared before this member, as its initialiser reads them. The
    // fill value marks words that the blit has not written.
    std::vector<std::uint32_t> Words = std::vector<std::uint32_t>(Width * Height, 0xDEADBEEF);
    // The view points into Words and owns nothing, so it is valid only while the Target lives and
    // Words keeps its storage. The second value is the row length in bytes, at four bytes a word.
    PixelTarget View() { return {Words.data(), Width * 4, Width, Height, Layout}; }
    // With RedShift 16, GreenShift 8 and BlueShift 0, the word 0x112233 has red 0x11, green 0x22
    // and blue 0x33 and comes back as 0x332211.
    Colour At(int x, int y) const {
        const std::uint32_t w = Words[y * Width + x];
        return (w >> Layout.RedShift & 0xFF) | (w >> Layout.GreenShift & 0xFF) << 8 |
               (w >> Layout.BlueShift & 0xFF) << 16;
    }
};

TEST(ScaleBlitTest, EveryTargetPixelIsItsSourcePixelInEveryLayoutFactorAndClip) {
    Surface picture(7, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            // Each pixel gets its own colour: the low byte 3 × (x + 1) tells the column and the
            // 0x100000 steps tell the row. The channels differ within a pixel, so swapped channels
            // show up too.
            picture.SetPixel(x, y, 0x010203u * (x + 1) + 0x100000u * y);
        }
    }
    const PixelLayout layouts[] = {{16, 8, 0}, {0, 8, 16}, {24, 16, 8}};
    struct Placement {
        int factor, left, top, width, height;
    };
    // Inside, at every specialised factor and beyond; then cut on each side.
    const Placement placements[] = {{1, 0, 0, 7, 5},   {2, 1, 2, 20, 14}, {3, 2, 1, 25, 17},
                                    {4, 0, 0, 28, 20}, {7, 3, 3, 60, 40}, {3, -4, -2, 14, 10},
                                    {2, 5, 3, 12, 9}};
    for (const PixelLayout& layout : layouts) {
        for (const Placement& p : placements) {
            Target target{p.width, p.height, layout};
            ScaleNearest(picture, p.factor, target.View(), p.left, p.top);
            for (int y = 0; y < p.height; ++y) {
                for (int x = 0; x < p.width; ++x) {
                    const int sx = x - p.left, sy = y - p.top;
                    // The sign is tested before dividing, because -1 / 3 is 0 in C++ and would
                    // pass for the first source column.
                    const bool inside =
                        sx >= 0 && sy >= 0 && sx < 7 * p.factor && sy < 5 * p.factor;
                    if (inside) {
                        ASSERT_EQ(target.At(x, y), picture.Pixel(sx / p.factor, sy / p.factor))
                            << "factor " << p.factor << " at " << x << "," << y;
                    } else {
                        ASSERT_EQ(target.Words[y * p.width + x], 0xDEADBEEF)
                            << "factor " << p.factor << " outside at " << x << "," << y;
                    }
                }
            }
        }
    }
    // The smaller of the two whole factors decides: 1920 / 320 is 6 but 1080 / 240 is 4, so the
    // result is 4. A window smaller than the picture still gets 1.
    EXPECT_EQ(WholeScale(1280, 1024, 320, 240), 4);
    EXPECT_EQ(WholeScale(1920, 1080, 320, 240), 4);
    EXPECT_EQ(WholeScale(320, 240, 320, 240), 1);
    EXPECT_EQ(WholeScale(200, 100, 320, 240), 1);
}

}  // namespace
}  // namespace pokoran::platform
