/*
 * Checks the password number and the screen that shows it. PassNumber is tested on plain numbers;
 * the screen is drawn into a Surface by DrawPassword and compared pixel for pixel with lines that
 * Centred draws alone through the shared canvas. Glyph shapes therefore cancel out, while
 * positions, sizes and colours are stated by the tests. The last test takes its frames from a
 * replay instead, so the report, the state and the picture belong to the same tick.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "machine/pass_number.h"
#include "screens/password_screen.h"
#include "support/frames.h"

namespace pokoran {
namespace {

using platform::Rect;
using platform::Surface;
using testing::ColourSpan;
using testing::CountColour;
using testing::SharedPainter;

// The remainder takes the sign of the wrapped sum because C++ division truncates toward zero. For
// 100000000 coins the sum wraps to -594966785 = -596757 × 997 - 56, so the result is -56 and not
// 941.
TEST(PassNumber, WrapsTheProductToSigned32BitsAndKeepsTheDividendsSign) {
    struct Case {
        std::int32_t Coins, Multiplier, Addend, Modulus, Expected;
    };
    const Case cases[] = {
        {0, 37, 511, 997, 511},         {7, 37, 511, 997, 770},
        {101, 37, 511, 997, 260},        // 4248 = 4 × 997 + 260
        {100000000, 37, 511, 997, -56},  // 3700000511 wraps to -594966785
        {58040098, 37, 511, 997, -991},  // just past 2^31
        {2147483647, 37, 511, 997, -9},  // wraps more than once
        {2147483647, 1, 1, 100, -48},    // 2^31 itself becomes -2^31
        {-1, 37, 511, 997, 474},         // a negative count stays arithmetic
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PassNumber(c.Coins, c.Multiplier, c.Addend, c.Modulus), c.Expected)
            << c.Coins << " × " << c.Multiplier << " + " << c.Addend;
    }
    EXPECT_EQ(PassNumber(101), PassNumber(101, PassMultiplier, PassAddend, PassModulus));
}

// The report's Handler names the screen here, while state.GameState stays at its default.
Surface DrawPassword(std::int32_t passwordCoins, platform::Colour flicker) {
    MachineState state;
    state.PasswordCoins = passwordCoins;
    Surface back(platform::ScreenWidth, platform::ScreenHeight);
    back.Fill(0x123456);  // the screen starts with a black fill
    TickReport report;
    report.Handler = GameStates::Password;
    report.PasswordColour = flicker;
    screens::DrawFrame(SharedPainter().Tools(back), state, report);
    return back;
}

// `text` as the canvas draws it centred at `top` in `points` and `colour` on black.
Surface Centred(const std::string& text, int points, int top, platform::Colour colour) {
    platform::TextCanvas& canvas = *SharedPainter().Canvas;
    canvas.SetBrushClear();
    // The size must be set before TextWidth measures the text below. Halving drops a half pixel: a
    // width of 75 starts at 160 - 37 = 123.
    canvas.SetFontSize(points);
    canvas.SetFontColour(colour);
    // Never filled, so the comparisons rely on a new Surface being black.
    Surface alone(platform::ScreenWidth, platform::ScreenHeight);
    canvas.TextOut(alone, 160 - canvas.TextWidth(text) / 2, top, text);
    return alone;
}

TEST(PasswordScreen, EveryLineIsCentredInItsColourOnBlack) {
    constexpr platform::Colour flicker = 0x01FFFE;  // Random(255) = 2: red 254, green 255, blue 1
    const std::int32_t coins = 100000000;           // PASS line gets a minus sign
    const Surface frame = DrawPassword(coins, flicker);
    struct Line {
        std::string Text;
        int Points, Top, Height;  // the cell and the descenders below it
        platform::Colour Colour;
    };
    const Line lines[] = {
        {"パスワード", 18, 2, 27, platform::Red},
        {"COIN:100000000", 18, 50, 27, platform::Aqua},
        {"PASS:" + std::to_string(PassNumber(coins)), 18, 100, 27, platform::Aqua},
        {"COINとPASSをﾒﾓしてｲﾝﾀｰﾈｯﾄﾗﾝｷﾝｸﾞにﾁｬﾚﾝｼﾞ", 10, 150, 16, flicker},
        {std::string(RankingPageAddress), 10, 180, 16, flicker},
        {"[SPACE]で戻る", 18, 210, 27, platform::Red},
    };
    ASSERT_EQ(lines[2].Text.substr(0, 6), "PASS:-");
    int textPixels = 0;
    for (const Line& line : lines) {
        const Rect band{0, line.Top, 320, line.Height};
        const Surface alone = Centred(line.Text, line.Points, line.Top, line.Colour);
        EXPECT_TRUE(testing::SameRegion(frame, band, alone, 0, line.Top)) << line.Text;
        const auto ink = ColourSpan(frame, band, line.Colour);
        // Ink spread evenly over columns 0 to 319 has edges that add up to 319. The tolerance of 4
        // lets the ink sit up to 2 pixels off centre, since glyphs may have unequal blank space at
        // their sides.
        EXPECT_LE(std::abs(ink.Left + ink.Right - 319), 4) << line.Text;
        // The bands do not overlap, so no pixel is counted twice although two lines are aqua and
        // two are red. Only exact colours count, so a blended edge pixel would be missing from the
        // total.
        textPixels += CountColour(frame, band, line.Colour);
    }
    // Nothing but the six lines on black.
    EXPECT_EQ(textPixels + CountColour(frame, {0, 0, 320, 240}, platform::Black), 320 * 240);
}

TEST(PasswordScreen, NoCoinsReadAsASingleZeroAndTheBottomLinesVanishInBlack) {
    const Surface frame = DrawPassword(0, platform::Black);
    const Surface coinLine = Centred("COIN:0", 18, 50, platform::Aqua);
    EXPECT_TRUE(testing::SameRegion(frame, {0, 50, 320, 24}, coinLine, 0, 50));
    // The 43 rows run from 150 to 192, the last row of a 13-row cell that starts at 180.
    EXPECT_EQ(CountColour(frame, {0, 150, 320, 43}, platform::Black), 320 * 43);
}

TEST(PasswordScreen, BottomLinesChangeColourEveryFrameAsTheTickDrewIt) {
    int frames = 0;
    // No 24-bit colour has this value, so the first frame passes the comparison with the previous
    // one.
    platform::Colour previous = 0xFFFFFFFF;
    testing::ReplayFrames(testing::ReadTestData("menu_tour.replay"), [&](const auto& f) {
        if (f.Report.Handler != GameStates::Password) {
            return;
        }
        ++frames;
        const platform::Colour colour = f.Report.PasswordColour;
        // The flicker is a whole multiple of 65535, for example 2 × 65535 = 0x01FFFE.
        EXPECT_EQ(colour % 65535, 0u);
        EXPECT_NE(colour, previous);
        previous = colour;
        if (colour != platform::Black) {
            EXPECT_GT(CountColour(f.Shown, {0, 150, 320, 13}, colour), 0) << "tick " << f.Tick;
            EXPECT_GT(CountColour(f.Shown, {0, 180, 320, 13}, colour), 0) << "tick " << f.Tick;
        }
        EXPECT_EQ(f.State.PasswordCoins, 101);
        const Surface coinLine = Centred("COIN:101", 18, 50, platform::Aqua);
        EXPECT_TRUE(testing::SameRegion(f.Shown, {0, 50, 320, 24}, coinLine, 0, 50));
    });
    // Without this count a replay that never reached the screen would pass, as the checks in the
    // callback would not run.
    EXPECT_EQ(frames, 3);
}

}  // namespace
}  // namespace pokoran
