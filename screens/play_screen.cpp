#include "screens/play_screen.h"

#include <string>

#include "machine/image_items.h"
#include "machine/reels.h"

namespace pokoran::screens {

namespace {

struct LampPlace {
    int Line;
    int Y;
};
// Drawing order, top to bottom of the left margin.
constexpr LampPlace LampPlaces[] = {{4, 89}, {2, 109}, {1, 149}, {3, 189}, {5, 209}};
constexpr int LampLeft = 3;

constexpr int CoinPoints = 14;
constexpr int CoinRightEdge = 300;
constexpr int CoinTop = 192;
constexpr int PayoutPoints = 10;  // also the diagnostics line
constexpr int PayoutRightEdge = 286;
constexpr int PayoutTop = 155;

// A winning line's lamp is dark for the first BlinkDarkTicks of every BlinkPeriod.
constexpr int BlinkPeriod = 30;
constexpr int BlinkDarkTicks = 10;

}  // namespace

std::array<std::int32_t, LineCount + 1> ShownLampPatterns(const MachineState& state) {
    const bool blinkPhase =
        (state.SpinPhase == SpinPhases::BetweenGames || state.SpinPhase == SpinPhases::PayOut) &&
        state.FrameCount % BlinkPeriod < BlinkDarkTicks;
    std::array<std::int32_t, LineCount + 1> patterns{};
    for (int line = 1; line <= LineCount; ++line) {
        patterns[line] = state.Lamps[line];
        if (blinkPhase && state.LineHit[line] == 1) {
            patterns[line] -= 1;  // the unlit pattern is the one before the lit
        }
    }
    return patterns;
}

void DrawPlayScreen(const FrameTools& tools, const MachineState& state, std::int32_t boardPattern) {
    platform::Surface& back = tools.Back;
    for (int i = 1; i <= ReelCount; ++i) {
        back.CopyOpaque(tools.Reels[i],
                        {0, state.Reels[i].Offset, ReelSurfaceWidth, ReelWindowHeight},
                        ReelWindowLeft(i), ReelWindowTop);
    }
    const std::array<std::int32_t, LineCount + 1> lamps = ShownLampPatterns(state);
    tools.Images.Draw(back, Pictures::Board, boardPattern, 0, 0);
    for (const LampPlace& place : LampPlaces) {
        tools.Images.Draw(back, Pictures::Lamps, lamps[place.Line], LampLeft, place.Y);
    }

    platform::TextCanvas& canvas = tools.Canvas;
    canvas.SetBrushClear();
    canvas.SetFontColour(platform::Red);
    canvas.SetFontSize(CoinPoints);
    const std::string coins = std::to_string(state.Coins);
    canvas.TextOut(back, CoinRightEdge - canvas.TextWidth(coins), CoinTop, coins);
    canvas.SetFontSize(PayoutPoints);
    const std::string payout = std::to_string(state.WinDisplay);
    canvas.TextOut(back, PayoutRightEdge - canvas.TextWidth(payout), PayoutTop, payout);
    if (state.ShowDebug) {
        canvas.TextOut(back, 0, 0,
                       std::to_string(state.Setting) + " " + std::to_string(state.Mode));
    }
}

}  // namespace pokoran::screens
