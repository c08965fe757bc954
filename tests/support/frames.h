#pragma once

// Drawing fixtures shared by the screen tests: the real pictures, glyph tables and reel
// surfaces, and frames of replay scripts rendered headless exactly as the window would show
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "machine/image_items.h"
#include "machine/reels.h"
#include "platform/glyph_table.h"
#include "platform/image_list.h"
#include "screens/screens.h"
#include "tools/replay.h"

namespace pokoran::testing {

// Built once per test program: decoding the pictures takes a while.
struct Painter {
    platform::ImageList Images;
    std::unique_ptr<platform::TextCanvas> Canvas = platform::CreateBuiltInGlyphCanvas();
    screens::ReelSurfaces Reels = screens::MakeReelSurfaces();

    Painter() { screens::PaintReelSurfaces(Reels, Images); }
    screens::FrameTools Tools(platform::Surface& back) { return {back, *Canvas, Images, Reels}; }
};

inline Painter& SharedPainter() {
    static Painter painter;
    return painter;
}

// One tick of a replay: the state it left, its report and the picture now on screen.
struct ReplayFrame {
    std::int64_t Tick;
    const MachineState& State;
    const TickReport& Report;
    const platform::Surface& Shown;
};

inline std::string ReadTestData(const std::string& name) {
    std::ifstream in(std::string(POKORAN_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replays `scriptText` with frames drawn, calling `each` after every tick.
inline replay::ReplayResult ReplayFrames(const std::string& scriptText,
                                         const std::function<void(const ReplayFrame&)>& each) {
    replay::ReplayOptions options;
    options.MakeCanvas = platform::CreateBuiltInGlyphCanvas;
    options.AfterTick = [&](std::int64_t tick, const GameForm& form,
                            const platform::Surface& shown) {
        each({tick, form.State(), form.LastTick(), shown});
    };
    std::string warnings;
    return replay::RunReplay(replay::ParseReplayScript(scriptText), options, warnings);
}

// Pixels of `rect` in `picture` that equal `colour`.
inline int CountColour(const platform::Surface& picture, platform::Rect rect,
                       platform::Colour colour) {
    int count = 0;
    for (int y = rect.Y; y < rect.Y + rect.Height; ++y) {
        for (int x = rect.X; x < rect.X + rect.Width; ++x) {
            count += picture.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// Leftmost and rightmost columns of `rect` holding `colour`; {-1, -1} when there are none.
struct Span {
    int Left = -1;
    int Right = -1;
};
inline Span ColourSpan(const platform::Surface& picture, platform::Rect rect,
                       platform::Colour colour) {
    Span span;
    for (int y = rect.Y; y < rect.Y + rect.Height; ++y) {
        for (int x = rect.X; x < rect.X + rect.Width; ++x) {
            if (picture.Pixel(x, y) == colour) {
                span.Left = span.Left < 0 ? x : std::min(span.Left, x);
                span.Right = std::max(span.Right, x);
            }
        }
    }
    return span;
}

// True when `rect` of `a` and `rect` of `b` (at bX, bY) hold the same pixels.
inline bool SameRegion(const platform::Surface& a, platform::Rect rect, const platform::Surface& b,
                       int bX, int bY) {
    for (int y = 0; y < rect.Height; ++y) {
        for (int x = 0; x < rect.Width; ++x) {
            if (a.Pixel(rect.X + x, rect.Y + y) != b.Pixel(bX + x, bY + y)) {
                return false;
            }
        }
    }
    return true;
}

// True when pattern `pattern` of image-list item `item` is what `picture` shows at (x, y):
// drawing it there again changes nothing.
inline bool ShowsPattern(const platform::Surface& picture, int item, int pattern, int x, int y) {
    const platform::ImageList::Item& it = SharedPainter().Images[item];
    platform::Surface region(it.PatternWidth, it.PatternHeight);
    region.CopyOpaque(picture, {x, y, it.PatternWidth, it.PatternHeight}, 0, 0);
    const platform::Surface before = region;
    SharedPainter().Images.Draw(region, item, pattern, 0, 0);
    return region.Pixels() == before.Pixels();
}

}  // namespace pokoran::testing
