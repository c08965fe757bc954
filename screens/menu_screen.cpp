#include "screens/menu_screen.h"

#include "machine/reels.h"
#include "screens/text_layout.h"

namespace pokoran::screens {

const std::array<std::string_view, MenuRows> MenuItems = {
    "もとに戻る", "ｺｲﾝ５０枚", "台を替える", "パスワード見る", "ゲーム終了",
};
const std::array<std::string_view, MenuRows> MenuHelp = {
    "普通にもどります", "台は替えずにｺｲﾝ５０枚に", "ｺｲﾝ２割没収", "ｺｲﾝ半分没収", "ｺｲﾝ１割没収",
};

namespace {

constexpr int ColumnPitch = 80;  // column i's left edge is 80i - 25
constexpr int ColumnShift = 25;

constexpr int TitlePoints = 18;
constexpr int TitleTop = 2;
constexpr int HelpPoints = 13;  // the key line and the selected row's help
constexpr int KeysTop = 210;
constexpr int RowHelpTop = 170;
constexpr int RowPoints = 12;
constexpr int RowLeft = 100;
constexpr int FirstRowTop = 40;
constexpr int RowPitch = 25;

// Column i shows its strip scrolled down by m = MenuOffset: the loop's last m rows above
// screen row m, its first rows from there on, so the seven symbols repeat every 280 rows.
void DrawColumns(platform::Surface& back, const ReelSurfaces& reels, const MachineState& state) {
    for (int i = 1; i <= ReelCount; ++i) {
        const int m = state.Reels[i].MenuOffset;
        const int left = ColumnPitch * i - ColumnShift;
        back.CopyOpaque(reels[i], {0, ReelLoopHeight - m, ReelSurfaceWidth, m}, left, 0);
        back.CopyOpaque(reels[i], {0, 0, ReelSurfaceWidth, platform::ScreenHeight - m}, left, m);
    }
}

void DrawTexts(platform::Surface& back, platform::TextCanvas& canvas, const MachineState& state,
               platform::Colour helpShadow) {
    canvas.SetBrushClear();
    canvas.SetFontSize(TitlePoints);
    canvas.SetFontColour(platform::Red);
    constexpr std::string_view title = "メニュー";
    canvas.TextOut(back, CentredLeft(canvas, title), TitleTop, title);

    canvas.SetFontSize(HelpPoints);
    constexpr std::string_view keys = "[↑][↓]選ぶ [SPACE]実行";
    canvas.TextOut(back, CentredLeft(canvas, keys), KeysTop, keys);
    canvas.SetFontColour(platform::White);
    canvas.TextOut(back, CentredLeft(canvas, keys, ScreenCentre - 1), KeysTop - 1, keys);

    if (state.MenuCursor >= 0 && state.MenuCursor < static_cast<int>(MenuHelp.size())) {
        const std::string_view help = MenuHelp[state.MenuCursor];
        canvas.SetFontColour(helpShadow);
        canvas.TextOut(back, CentredLeft(canvas, help), RowHelpTop, help);
        canvas.SetFontColour(platform::Purple);
        canvas.TextOut(back, CentredLeft(canvas, help, ScreenCentre - 1), RowHelpTop - 1, help);
    }

    // The brush is left as the last row set it; the next frame sets it again before use.
    for (int row = 0; row < static_cast<int>(MenuItems.size()); ++row) {
        canvas.SetBrushClear();
        canvas.SetFontColour(platform::Blue);
        canvas.SetFontSize(RowPoints);
        if (row == state.MenuCursor) {
            canvas.SetBrushSolid(platform::Red);
        }
        const int top = FirstRowTop + RowPitch * row;
        canvas.TextOut(back, RowLeft, top, MenuItems[row]);
        canvas.SetFontColour(platform::White);
        canvas.TextOut(back, RowLeft - 1, top - 1, MenuItems[row]);
    }
}

}  // namespace

void DrawMenuScreen(const FrameTools& tools, const MachineState& state,
                    platform::Colour helpShadow) {
    tools.Back.Fill(platform::Black);
    DrawColumns(tools.Back, tools.Reels, state);
    if (!state.ShowDebug) {
        DrawTexts(tools.Back, tools.Canvas, state, helpShadow);
    }
}

}  // namespace pokoran::screens
