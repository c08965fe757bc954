/*
 * Draws text on small in-memory surfaces and counts pixels by colour to check cell sizes, brushes,
 * clipping and empty text. The drawing tests share one canvas whose font size, colours and brush
 * persist between calls, so each sets what it needs before drawing. The last test covers the font
 * lookup, which must fail rather than accept a substitute.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/text_canvas.h"
#include "support/frames.h"

namespace pokoran::platform {
namespace {

using pokoran::testing::CountColour;

// The canvas on the font that the glyph tables are made with; opened once.
TextCanvas& FontCanvas() {
    static const std::unique_ptr<TextCanvas> canvas = CreateTextCanvas();
    return *canvas;
}

TEST(TextCanvas, SizesInPointsGiveTheGamesCellHeightsAndSolidBrushesFillExactlyTheCell) {
    TextCanvas& canvas = FontCanvas();
    const std::string text = "ｺｲﾝ５０枚 COIN:7";
    // Points paired with the cell height in pixels, which matches points × 96 / 72 rounded: 14
    // gives 18.67, so 19, and 10 gives 13.33, so 13. The sizes descend because each width must be
    // smaller than the one before; 1000 lets the first pass.
    const std::pair<int, int> sizes[] = {{18, 24}, {14, 19}, {13, 17}, {12, 16}, {10, 13}};
    int lastWidth = 1000;
    for (const auto& [points, height] : sizes) {
        canvas.SetFontSize(points);
        canvas.SetFontColour(Red);
        canvas.SetBrushSolid(Blue);
        const int width = canvas.TextWidth(text);
        EXPECT_LT(width, lastWidth) << points;
        lastWidth = width;

        Surface target(200, 40);
        canvas.TextOut(target, 10, 5, text);
        const Rect cell{10, 5, width, height};
        const int red = CountColour(target, cell, Red);
        const int blue = CountColour(target, cell, Blue);
        EXPECT_GT(red, 0) << points;
        // No anti-aliasing: the cell holds the two colours and nothing else, the rest is
        // untouched.
        EXPECT_EQ(red + blue, width * height) << points;
        EXPECT_EQ(CountColour(target, {0, 0, 200, 40}, Black), 200 * 40 - width * height) << points;
    }
}

TEST(TextCanvas, ClearBrushDrawsOnlyTheGlyphsRepeatablyInOneColour) {
    TextCanvas& canvas = FontCanvas();
    canvas.SetFontSize(13);
    canvas.SetFontColour(White);
    canvas.SetBrushClear();
    const std::string text = "[↑][↓]選ぶ [SPACE]実行";
    Surface first(320, 30);
    first.Fill(0x123456);
    canvas.TextOut(first, 4, 4, text);
    const int white = CountColour(first, {0, 0, 320, 30}, White);
    // Guards the sum below, which would also hold if no glyph had been drawn.
    EXPECT_GT(white, 100);
    EXPECT_EQ(white + CountColour(first, {0, 0, 320, 30}, 0x123456), 320 * 30);
    const auto ink = pokoran::testing::ColourSpan(first, {0, 0, 320, 30}, White);
    EXPECT_GE(ink.Left, 4);
    EXPECT_LT(ink.Right, 4 + canvas.TextWidth(text));

    // Settings persist: the next frame draws the same pixels without setting anything.
    Surface second(320, 30);
    second.Fill(0x123456);
    canvas.TextOut(second, 4, 4, text);
    EXPECT_EQ(first.Pixels(), second.Pixels());
}

TEST(TextCanvas, TextsClipAtTheSurfaceEdgesAndEmptyTextDrawsNothing) {
    TextCanvas& canvas = FontCanvas();
    canvas.SetFontSize(18);
    canvas.SetFontColour(Red);
    canvas.SetBrushSolid(Blue);
    Surface target(40, 20);
    // The 24-pixel cell runs off the left and bottom edges here, and off the top and right edges
    // in the next call.
    canvas.TextOut(target, -10, 10, "パスワード");
    canvas.TextOut(target, 30, -15, "パスワード");
    EXPECT_GT(CountColour(target, {0, 0, 40, 20}, Blue), 0);
    EXPECT_EQ(canvas.TextWidth(""), 0);
    Surface untouched(40, 20);
    // The solid brush is still set, so even a stray background fill would show among the 800 black
    // pixels.
    canvas.TextOut(untouched, 0, 0, "");
    EXPECT_EQ(CountColour(untouched, {0, 0, 40, 20}, Black), 40 * 20);
    canvas.SetBrushClear();
}

TEST(FontFile, FindsTheGothicFaceAndRefusesTheSubstituteForAMissingFamily) {
    const std::string file = FindFontFile(TextFontFamily);
    // Matches both .ttf and .ttc files.
    EXPECT_NE(file.find(".tt"), std::string::npos) << file;
    try {
        FindFontFile("No Such Family For Pokoran");
        FAIL() << "fontconfig's substitute was accepted";
    } catch (const std::runtime_error& error) {
        // The message has to name both the family asked for and the font package, so that a reader
        // knows what to install.
        const std::string message = error.what();
        EXPECT_NE(message.find("No Such Family For Pokoran"), std::string::npos) << message;
        EXPECT_NE(message.find("fonts-ipafont-gothic"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace pokoran::platform
