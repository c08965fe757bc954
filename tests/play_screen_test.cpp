/*
 * Checks the picture of the play screen by its pixels. RestingMachine supplies a state, DrawPlay
 * draws it into a Surface, and the tests compare regions with the board, reel and lamp pictures or
 * look for the columns that hold ink. Number positions are worked out from text that the shared
 * canvas measures and draws separately, so they do not depend on a particular font. Blinking lamps
 * and the flickering board change over time and are checked on replays, where each drawn frame is
 * compared with the state and report of its own tick.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "screens/play_screen.h"
#include "support/frames.h"

namespace pokoran {
namespace {

using platform::Rect;
using platform::Surface;
using testing::ColourSpan;
using testing::CountColour;
using testing::SharedPainter;
using testing::ShowsPattern;

// A quiet machine between games, reels at rest, lamps unlit.
MachineState RestingMachine() {
    MachineState state;
    state.GameState = GameStates::Play;
    state.Coins = 100;
    state.Setting = 3;
    state.Mode = 5;
    // Reels, lamps and lines are indexed from 1, so entry 0 of their arrays stays untouched.
    for (int i = 1; i <= ReelCount; ++i) {
        state.Reels[i].Offset = RestOffset(i);
    }
    for (int n = 1; n <= LineCount; ++n) {
        state.Lamps[n] = LampPattern(n, false);
    }
    return state;
}

// The ground stands for what the back surface held before the frame. A colour other than black
// reveals the pixels that the screen leaves unpainted.
Surface DrawPlay(const MachineState& state, std::int32_t boardPattern = 0,
                 platform::Colour ground = platform::Black) {
    Surface back(platform::ScreenWidth, platform::ScreenHeight);
    back.Fill(ground);
    TickReport report;
    report.Handler = GameStates::Play;
    report.BoardPattern = boardPattern;
    screens::DrawFrame(SharedPainter().Tools(back), state, report);
    return back;
}

int TextWidthAt(int points, const std::string& text) {
    platform::TextCanvas& canvas = *SharedPainter().Canvas;
    // The size stays set on the shared canvas after the call, so later drawing has to choose its
    // own.
    canvas.SetFontSize(points);
    return canvas.TextWidth(text);
}

// The margins inside the board's openings that neither the board nor a reel covers.
std::vector<std::pair<int, int>> WindowMarginPixels() {
    std::vector<std::pair<int, int>> pixels;
    // Each reel is 50 pixels wide, for instance columns 33 to 82 in the opening from 30 to 84. The
    // columns listed are those left and right of the three reels.
    const int columns[] = {30, 31, 32, 83, 84, 94, 95, 96, 147, 148, 158, 159, 160, 211, 212, 213};
    for (const int x : columns) {
        for (int y = 89; y <= 229; ++y) {
            pixels.emplace_back(x, y);
        }
    }
    // Reels fill rows 90 to 228, which leaves one free row above and one below. The corner pixels
    // of these rows are already in the list from the columns, so it holds duplicates.
    const std::pair<int, int> windows[] = {{30, 84}, {94, 148}, {158, 213}};
    for (const auto& [left, right] : windows) {
        for (int x = left; x <= right; ++x) {
            pixels.emplace_back(x, 89);
            pixels.emplace_back(x, 229);
        }
    }
    return pixels;
}

// Ink columns of `text` drawn by the canvas with its cell at x = 0.
testing::Span InkOf(int points, const std::string& text) {
    platform::TextCanvas& canvas = *SharedPainter().Canvas;
    Surface scratch(320, 30);
    canvas.SetBrushClear();
    canvas.SetFontColour(platform::Red);
    canvas.SetFontSize(points);
    canvas.TextOut(scratch, 0, 0, text);
    return ColourSpan(scratch, {0, 0, 320, 30}, platform::Red);
}

TEST(PlayScreen, NumbersEndAtTheirRightEdgesAndGrowToTheLeft) {
    // Around the black coin box (x 242..303, y 194..208) and payout box (x 257..287,
    // y 155..166) the board has no pure red, so pure red there is the number.
    const Rect coinBox{230, 194, 74, 15};
    const Rect payoutBox{240, 155, 48, 12};
    struct Case {
        std::int32_t Coins, Win;
    };
    const Case cases[] = {{0, 0}, {42, 12}, {101, 200}, {9999, 1000}};
    // Lies beyond the right edge of the screen, so the first case passes the check that each
    // number starts further left than the one before.
    int lastCoinLeft = 400;
    int lastPayoutLeft = 400;
    for (const Case& c : cases) {
        MachineState state = RestingMachine();
        state.Coins = c.Coins;
        state.WinDisplay = c.Win;
        const Surface frame = DrawPlay(state);
        const std::string coins = std::to_string(c.Coins);
        const std::string win = std::to_string(c.Win);

        // The text cell ends at x = 300 (coins) and x = 286 (payout).
        const auto coinInk = ColourSpan(frame, coinBox, platform::Red);
        const auto coinCell = InkOf(14, coins);
        // The cell ends just before x = 300, so its last column is 299. Adding the ink columns
        // measured at x = 0 to the cell's left edge gives the expected ink on the screen, with the
        // blank space beside the digits included.
        const int coinLeft = 300 - TextWidthAt(14, coins);
        EXPECT_EQ(coinInk.Left, coinLeft + coinCell.Left) << coins;
        EXPECT_EQ(coinInk.Right, coinLeft + coinCell.Right) << coins;
        EXPECT_LE(coinInk.Right, 299) << coins;
        EXPECT_LT(coinInk.Left, lastCoinLeft) << coins;  // one digit more in each case
        lastCoinLeft = coinInk.Left;

        const auto payoutInk = ColourSpan(frame, payoutBox, platform::Red);
        const auto payoutCell = InkOf(10, win);
        const int payoutLeft = 286 - TextWidthAt(10, win);
        EXPECT_EQ(payoutInk.Left, payoutLeft + payoutCell.Left) << win;
        EXPECT_EQ(payoutInk.Right, payoutLeft + payoutCell.Right) << win;
        EXPECT_LE(payoutInk.Right, 285) << win;
        EXPECT_LT(payoutInk.Left, lastPayoutLeft) << win;
        lastPayoutLeft = payoutInk.Left;
    }
}

TEST(PlayScreen, ReelsBoardAndLampsCoverAllButTheWindowMarginsWhichKeepTheirOldPixels) {
    constexpr platform::Colour stale = 0x123456;
    MachineState state = RestingMachine();
    state.Reels[2].Offset = 297;  // mid-spin, crossing the end of the loop
    const Surface frame = DrawPlay(state, 0, stale);

    for (const auto& [x, y] : WindowMarginPixels()) {
        ASSERT_EQ(frame.Pixel(x, y), stale) << "(" << x << ", " << y << ")";
    }
    const testing::Painter& painter = SharedPainter();
    for (int i = 1; i <= ReelCount; ++i) {
        // The reel picture is read straight down from the offset without wrapping. At offset 297
        // that covers rows 297 to 435, so the picture itself has to continue past the end of the
        // loop.
        EXPECT_TRUE(testing::SameRegion(frame, {ReelWindowLeft(i), 90, 50, 139}, painter.Reels[i],
                                        0, state.Reels[i].Offset))
            << "reel " << i;
    }
    // Everything else shows the board, a lamp or a number.
    const auto list = WindowMarginPixels();
    // The set removes the doubled corners. Counting the list as it stands would expect more stale
    // pixels than the frame can have.
    const int margins = static_cast<int>(std::set(list.begin(), list.end()).size());
    EXPECT_EQ(CountColour(frame, {0, 0, 320, 240}, stale), margins);
}

TEST(PlayScreen, DiagnosticsLineShowsSettingAndModeOnlyWhileSwitchedOn) {
    MachineState state = RestingMachine();
    const Surface off = DrawPlay(state);
    // With the line switched off, the rows above the reel windows are the plain board.
    EXPECT_TRUE(testing::SameRegion(off, {0, 0, 320, 89}, SharedPainter().Images[Pictures::Board].Picture, 0, 0));

    state.ShowDebug = true;
    const Surface on = DrawPlay(state);
    // Columns where the line changed the frame; every changed pixel is red.
    std::vector<bool> inked(320, false);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (on.Pixel(x, y) != off.Pixel(x, y)) {
                ASSERT_EQ(on.Pixel(x, y), platform::Red) << "(" << x << ", " << y << ")";
                // The line may touch only rows 0 to 12, the height of a 10-point cell.
                ASSERT_LT(y, 13);
                inked[x] = true;
            }
        }
    }
    // "3", one space, "5": ink under each digit, none in the space, nothing beyond.
    const int three = TextWidthAt(10, "3");
    const int threeSpace = TextWidthAt(10, "3 ");
    const int all = TextWidthAt(10, "3 5");
    // The range is half open: column `to` belongs to the next part, so neighbouring ranges share
    // no column.
    auto anyInk = [&](int from, int to) {
        return std::find(inked.begin() + from, inked.begin() + to, true) != inked.begin() + to;
    };
    EXPECT_TRUE(anyInk(0, three));
    EXPECT_FALSE(anyInk(three, threeSpace));
    EXPECT_TRUE(anyInk(threeSpace, all));
    EXPECT_FALSE(anyInk(all, 320));
}

TEST(PlayScreen, WinningLampsBlinkTenTicksInThirtyBetweenGamesAndDuringThePayout) {
    // A 50-coin win on line 1 with all five lines bet; the lamps keep blinking after the game.
    constexpr int lampY[6] = {0, 149, 109, 189, 89, 209};
    int unlitFrames = 0;
    int litFrames = 0;
    testing::ReplayFrames(testing::ReadTestData("reach_win.replay"), [&](const auto& f) {
        // A tick that draws no frame has no picture of its own to compare with its state.
        if (!f.Report.DrawsFrame) {
            return;
        }
        const MachineState& s = f.State;
        // The lamp is dark for the first 10 of 30 counts: a FrameCount of 35 gives 5 and is dark,
        // 45 gives 15 and is lit. In spin phases other than 0 and 6 it does not blink.
        const bool blinkPhase = (s.SpinPhase == 0 || s.SpinPhase == 6) && s.FrameCount % 30 < 10;
        for (int n = 1; n <= LineCount; ++n) {
            const int lit = s.Lamps[n];
            const int shown = blinkPhase && s.LineHit[n] == 1 ? lit - 1 : lit;
            ASSERT_TRUE(ShowsPattern(f.Shown, Pictures::Lamps, shown, 3, lampY[n]))
                << "tick " << f.Tick << " line " << n;
            // An odd pattern is a lit lamp and the one before it is its unlit twin. The twin must
            // not match as well, or the check above could not tell the two apart. Only phase 6
            // adds to the counters.
            if (s.LineHit[n] == 1 && lit % 2 == 1) {
                ASSERT_FALSE(ShowsPattern(f.Shown, Pictures::Lamps, shown == lit ? lit - 1 : lit, 3, lampY[n]));
                (shown == lit ? litFrames : unlitFrames) += s.SpinPhase == 6 ? 1 : 0;
            }
        }
    });
    EXPECT_GT(unlitFrames, 0);
    // Twenty lit counts stand against ten dark ones in each round of 30.
    EXPECT_GT(litFrames, unlitFrames);
}

TEST(PlayScreen, TheBoardFlickersBetweenItsPatternsAfterAWinOf200AndNeverBefore) {
    const Surface& board = SharedPainter().Images[Pictures::Board].Picture;
    const Rect aboveWindows{0, 0, 320, 89};
    // The board picture holds its two patterns side by side, 320 pixels apart. They must differ
    // above the windows, otherwise the comparison below would accept either one.
    ASSERT_FALSE(testing::SameRegion(board, aboveWindows, board, 320, 0));
    int shownPattern[2][2] = {};  // [BoardFlash][pattern]
    testing::ReplayFrames(testing::ReadTestData("win_200_crawl.replay"), [&](const auto& f) {
        if (!f.Report.DrawsFrame) {
            return;
        }
        const int pattern = f.Report.BoardPattern;
        ASSERT_TRUE(pattern == 0 || pattern == 1);
        ASSERT_TRUE(testing::SameRegion(f.Shown, aboveWindows, board, 320 * pattern, 0))
            << "tick " << f.Tick;
        ++shownPattern[f.State.BoardFlash][pattern];
        // Both patterns have to leave the same openings, so the margins stay black whichever one
        // is drawn.
        for (const auto& [x, y] : WindowMarginPixels()) {
            ASSERT_EQ(f.Shown.Pixel(x, y), platform::Black) << "tick " << f.Tick;
        }
    });
    EXPECT_GT(shownPattern[0][0], 0);
    // Pattern 1 must not appear while BoardFlash is 0; the counts around it show that the replay
    // covers both states and both patterns.
    EXPECT_EQ(shownPattern[0][1], 0);
    EXPECT_GT(shownPattern[1][0], 0);
    EXPECT_GT(shownPattern[1][1], 0);
}

}  // namespace
}  // namespace pokoran
