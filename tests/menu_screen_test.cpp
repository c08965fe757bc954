/*
 * Checks the menu screen pixel by pixel, on frames drawn from hand-made states and on frames from
 * replay files. Turning on ShowDebug keeps the reel columns but drops the texts, which lets the
 * two be told apart. DrawMenuTexts uses this to build a mask of text pixels, on which TextColumns
 * and ExpectShadowed measure position and shadows. The replay tests count the menu frames they
 * saw, so a replay that never reaches the menu fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "screens/menu_screen.h"
#include "support/frames.h"

namespace pokoran {
namespace {

using platform::Rect;
using platform::Surface;
using testing::CountColour;
using testing::SharedPainter;

// The black gaps between the reel columns (x 55..104, 135..184, 215..264).
constexpr Rect Gaps[] = {{0, 0, 55, 240}, {105, 0, 30, 240}, {185, 0, 30, 240}, {265, 0, 55, 240}};

TEST(MenuScreen, ColumnsScrollTheReelLoopDownByMenuOffsetAndNothingElseShowsWhileShowDebug) {
    const testing::Painter& painter = SharedPainter();
    // At 100 the loop wraps on screen, with its last row 279 at y 99 and row 0 at y 100. At 239
    // row 0 just shows on the bottom line, at 240 and 250 no wrap shows, and 280 is one whole
    // loop.
    for (const int offset : {1, 100, 239, 240, 250, 280}) {
        MachineState state;
        state.ShowDebug = true;
        for (int i = 1; i <= ReelCount; ++i) {
            state.Reels[i].MenuOffset = offset;
        }
        Surface back(platform::ScreenWidth, platform::ScreenHeight);
        back.Fill(0x123456);  // the menu starts with a black fill
        TickReport report;
        report.Handler = GameStates::Menu;
        screens::DrawFrame(SharedPainter().Tools(back), state, report);

        for (int i = 1; i <= ReelCount; ++i) {
            for (int y = 0; y < 240; ++y) {
                // A C++ remainder keeps the sign of the dividend, so 280 is added before the
                // second one: y 0 at offset 100 gives -100, then row 180.
                const int row = ((y - offset) % 280 + 280) % 280;
                ASSERT_TRUE(
                    testing::SameRegion(back, {80 * i - 25, y, 50, 1}, painter.Reels[i], 0, row))
                    << "offset " << offset << " reel " << i << " row " << y;
            }
        }
        for (const Rect& gap : Gaps) {
            EXPECT_EQ(CountColour(back, gap, platform::Black), gap.Width * gap.Height);
        }
    }
}

TEST(MenuScreen, SelectedRowSitsOnARedBoxAndTheHelpLineHasItsRandomShadow) {
    // From the black gap between columns 1 and 2, which every row's text crosses.
    auto rowBand = [](int row) { return Rect{105, 39 + 25 * row, 30, 16}; };
    int menuFrames = 0;
    testing::ReplayFrames(testing::ReadTestData("menu_rows.replay"), [&](const auto& f) {
        if (f.Report.Handler != GameStates::Menu) {
            return;
        }
        ++menuFrames;
        for (int row = 0; row < 5; ++row) {
            const Rect band = rowBand(row);
            const int black = CountColour(f.Shown, band, platform::Black);
            const int red = CountColour(f.Shown, band, platform::Red);
            const int white = CountColour(f.Shown, band, platform::White);
            // The box fills the whole 30 by 16 band, so red and white must add up to 480 pixels,
            // with no black or shadow colour left.
            if (row == f.State.MenuCursor) {
                EXPECT_EQ(red + white, band.Width * band.Height) << "tick " << f.Tick;
                EXPECT_GT(red, white) << "tick " << f.Tick;
            } else {
                EXPECT_GT(black, 0) << "tick " << f.Tick << " row " << row;
                EXPECT_EQ(red, 0) << "tick " << f.Tick << " row " << row;
                EXPECT_GT(white, 0) << "tick " << f.Tick << " row " << row;
            }
        }
        // The help line (rows 169..186) is purple over a shadow in the frame's random colour.
        ASSERT_TRUE(f.Report.MenuTexts);
        const platform::Colour shadow = f.Report.MenuShadowColour;
        int shadowPixels = 0;
        int purplePixels = 0;
        for (const Rect& gap : Gaps) {
            const Rect help{gap.X, 169, gap.Width, 18};
            shadowPixels += CountColour(f.Shown, help, shadow);
            purplePixels += CountColour(f.Shown, help, platform::Purple);
        }
        EXPECT_GT(purplePixels, 0) << "tick " << f.Tick;
        // A black shadow cannot be told from the background, so counting it would prove nothing.
        if (shadow != platform::Black) {
            EXPECT_GT(shadowPixels, 0) << "tick " << f.Tick;
        }
    });
    EXPECT_EQ(menuFrames, 9);
}

TEST(MenuScreen, TextsVanishWhileTheDiagnosticsOverlayIsOnAndReturnAfter) {
    int withoutTexts = 0;
    int withTexts = 0;
    testing::ReplayFrames(testing::ReadTestData("debug_overlay.replay"), [&](const auto& f) {
        if (f.Report.Handler != GameStates::Menu) {
            return;
        }
        int gapBlack = 0;
        int gapArea = 0;
        for (const Rect& gap : Gaps) {
            gapBlack += CountColour(f.Shown, gap, platform::Black);
            gapArea += gap.Width * gap.Height;
        }
        EXPECT_EQ(f.Report.MenuTexts, !f.State.ShowDebug);
        if (f.State.ShowDebug) {
            EXPECT_EQ(gapBlack, gapArea) << "tick " << f.Tick;
            ++withoutTexts;
        } else {
            EXPECT_LT(gapBlack, gapArea) << "tick " << f.Tick;
            ++withTexts;
        }
    });
    // Both kinds of frame must occur in the replay, or one branch above would go untested.
    EXPECT_GT(withoutTexts, 0);
    EXPECT_GT(withTexts, 0);
}

// A menu frame's texts: the pixels that differ from the same frame with ShowDebug, which
// draws the columns alone.
struct MenuTexts {
    Surface Frame;
    std::vector<bool> Text;  // per pixel
    bool At(int x, int y) const { return Text[static_cast<std::size_t>(y) * 320 + x]; }
};

// Draws the same state twice, with texts and then with ShowDebug on, and marks the pixels that
// differ. The report's MenuTexts stays true for both, so ShowDebug alone has to suppress the
// texts. A text pixel that matches the column behind it is not marked.
MenuTexts DrawMenuTexts(int cursor, platform::Colour shadow) {
    MachineState state;
    state.MenuCursor = cursor;
    for (int i = 1; i <= ReelCount; ++i) {
        state.Reels[i].MenuOffset = 40 * i;
    }
    TickReport report;
    report.Handler = GameStates::Menu;
    report.MenuTexts = true;
    report.MenuShadowColour = shadow;
    MenuTexts result{Surface(320, 240), std::vector<bool>(320 * 240)};
    screens::DrawFrame(SharedPainter().Tools(result.Frame), state, report);
    Surface columns(320, 240);
    state.ShowDebug = true;
    screens::DrawFrame(SharedPainter().Tools(columns), state, report);
    for (std::size_t p = 0; p < result.Text.size(); ++p) {
        result.Text[p] = result.Frame.Pixels()[p] != columns.Pixels()[p];
    }
    return result;
}

// Leftmost and rightmost text columns within rows top..top+height-1.
testing::Span TextColumns(const MenuTexts& texts, int top, int height) {
    testing::Span span;
    for (int y = top; y < top + height; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (texts.At(x, y)) {
                // A negative Left means no text pixel has been met yet. It stays so for an empty
                // band, which the caller must check before using the span.
                span.Left = span.Left < 0 ? x : std::min(span.Left, x);
                span.Right = std::max(span.Right, x);
            }
        }
    }
    return span;
}

// Every pixel of the front text has its shadow's pixel one down and right of it, in the
// shadow colour unless the front text covers it.
void ExpectShadowed(const MenuTexts& texts, Rect band, platform::Colour front,
                    platform::Colour shadow) {
    int frontPixels = 0;
    for (int y = band.Y; y < band.Y + band.Height; ++y) {
        for (int x = band.X; x < band.X + band.Width; ++x) {
            if (texts.At(x, y) && texts.Frame.Pixel(x, y) == front) {
                ++frontPixels;
                // Reads one pixel right of and below the band's pixels, so the band must end
                // before the frame's last column and row.
                const platform::Colour below = texts.Frame.Pixel(x + 1, y + 1);
                ASSERT_TRUE(below == front || below == shadow) << "(" << x << ", " << y << ")";
            }
        }
    }
    // Without this floor, a band that holds no front text would pass by checking nothing.
    EXPECT_GT(frontPixels, 20);
}

TEST(MenuScreen, TitleAndHelpLinesAreCentredAndDrawnOverTheirShadows) {
    constexpr platform::Colour shadow = 0x3A5C7E;
    // Cursor 3 selects the row whose help text is expected at row 169, and leaves row 0 unselected
    // for the last check.
    const MenuTexts texts = DrawMenuTexts(3, shadow);
    platform::TextCanvas& canvas = *SharedPainter().Canvas;
    struct Line {
        const char* Text;
        int Points, Top, Height;
    };
    const Line lines[] = {{"メニュー", 18, 2, 24},
                          {"[↑][↓]選ぶ [SPACE]実行", 13, 209, 18},
                          {"ｺｲﾝ半分没収", 13, 169, 18}};
    for (const Line& line : lines) {
        canvas.SetFontSize(line.Points);
        const int width = canvas.TextWidth(line.Text);
        // For a width of 100 the cell spans 110 to 209, so the ink with its shadow may reach from
        // 109 to 210.
        const int left = 160 - width / 2;
        const auto ink = TextColumns(texts, line.Top, line.Height);
        ASSERT_GE(ink.Left, 0) << line.Text;
        // Shadows reach one pixel left of the cell, front texts one pixel right.
        EXPECT_GE(ink.Left, left - 1) << line.Text;
        EXPECT_LE(ink.Right, left + width) << line.Text;
        // Columns run from 0 to 319, so the edges of centred ink add up to 319, as 109 and 210 do.
        // A slack of 4 in the sum lets the centre be 2 pixels off.
        EXPECT_LE(std::abs(ink.Left + ink.Right - 319), 4) << line.Text;
    }
    // Width 319 stops x at 318, so the pixel read at x + 1 is still inside the 320-wide frame.
    ExpectShadowed(texts, {0, 209, 319, 18}, platform::White, platform::Red);
    ExpectShadowed(texts, {0, 169, 319, 18}, platform::Purple, shadow);
    // Unselected rows: white over blue.
    ExpectShadowed(texts, {0, 39, 319, 17}, platform::White, platform::Blue);
}

}  // namespace
}  // namespace pokoran
