#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/glyph_table.h"
#include "platform/text_canvas.h"
#include "screens/drawn_texts.h"
#include "support/frames.h"

namespace pokoran::platform {
namespace {

// Numbers of every length and both signs, the ends of the 32-bit range, and a spread between.
std::vector<std::int32_t> Numbers() {
    std::vector<std::int32_t> numbers = {0, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max(),
                                         std::numeric_limits<std::int32_t>::min() + 1};
    for (std::int64_t power = 1; power <= 1'000'000'000; power *= 10) {
        for (const std::int64_t near : {power - 1, power, power + 1, 2 * power + 7}) {
            if (near <= std::numeric_limits<std::int32_t>::max()) {
                numbers.push_back(static_cast<std::int32_t>(near));
                numbers.push_back(static_cast<std::int32_t>(-near));
            }
        }
    }
    std::mt19937 random(17);
    std::uniform_int_distribution<std::int32_t> any;
    for (int i = 0; i < 100; ++i) {
        numbers.push_back(any(random));
        numbers.push_back(any(random) % 100'000);
    }
    return numbers;
}

// Every text the screens draw for machines holding those numbers in every field a screen
// writes, with each menu row selected.
std::set<std::pair<int, std::string>> GameTexts() {
    const std::vector<std::int32_t> numbers = Numbers();
    std::set<std::pair<int, std::string>> texts;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        MachineState state;
        state.Coins = numbers[i];
        state.WinDisplay = numbers[(i + 1) % numbers.size()];
        state.Setting = numbers[(i + 2) % numbers.size()];
        state.Mode = numbers[(i + 3) % numbers.size()];
        state.PasswordCoins = numbers[(i + 4) % numbers.size()];
        state.MenuCursor = static_cast<std::int32_t>(i % 5);
        for (const screens::DrawnText& text : screens::TextsDrawn(state)) {
            texts.insert({text.Points, text.Text});
        }
    }
    return texts;
}

// The tables drawn through their canvas against the canvas on the font that made them: the
// same width and the same pixels for every text, with a clear and with a solid brush.
TEST(GlyphCanvas, DrawsEveryTextOfTheGameAsTheCanvasOnTheFont) {
    const std::unique_ptr<TextCanvas> font = CreateTextCanvas();
    TextCanvas& desktop = *font;
    const std::unique_ptr<TextCanvas> tables = CreateBuiltInGlyphCanvas();
    const std::set<std::pair<int, std::string>> texts = GameTexts();
    ASSERT_GT(texts.size(), 500u);
    for (const auto& [points, text] : texts) {
        for (const bool solid : {false, true}) {
            Surface expected(640, 64);
            Surface drawn(640, 64);
            for (TextCanvas* canvas : {&desktop, tables.get()}) {
                canvas->SetFontSize(points);
                canvas->SetFontColour(Aqua);
                if (solid) {
                    canvas->SetBrushSolid(Red);
                } else {
                    canvas->SetBrushClear();
                }
                canvas->TextOut(canvas == &desktop ? expected : drawn, 20, 20, text);
            }
            ASSERT_EQ(tables->TextWidth(text), desktop.TextWidth(text)) << points << " " << text;
            ASSERT_TRUE(expected.Pixels() == drawn.Pixels())
                << points << " " << text << (solid ? " solid" : " clear");
        }
    }
}

TEST(GlyphCanvas, AnEmptyTextTakesNoRoomAndAMissingCharacterDrawsNothing) {
    const std::unique_ptr<TextCanvas> tables = CreateGlyphCanvas(BuiltInGlyphFaces());
    tables->SetFontSize(14);
    tables->SetBrushSolid(Red);
    Surface target(64, 32);
    tables->TextOut(target, 4, 4, "");
    EXPECT_EQ(tables->TextWidth(""), 0);
    EXPECT_EQ(tables->TextWidth("\xE2\x98\x83"), 0);  // a snowman the game never writes
    EXPECT_EQ(tables->TextWidth("7\xFF"
                                "7"),
              2 * tables->TextWidth("7"));  // a malformed byte
    EXPECT_EQ(testing::CountColour(target, {0, 0, 64, 32}, Black), 64 * 32);
}

}  // namespace
}  // namespace pokoran::platform
