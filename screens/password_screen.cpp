#include "screens/password_screen.h"

#include <string>

#include "machine/pass_number.h"
#include "screens/text_layout.h"

namespace pokoran::screens {

namespace {

constexpr int HeadingPoints = 18;  // title, way back, COIN and PASS
constexpr int TitleTop = 2;
constexpr int BackTop = 210;
constexpr int CoinTop = 50;
constexpr int PassTop = 100;
constexpr int MessagePoints = 10;  // the flickering message and the page's address
constexpr int MessageTop = 150;
constexpr int AddressTop = 180;

}  // namespace

void DrawPasswordScreen(const FrameTools& tools, const MachineState& state,
                        platform::Colour flicker) {
    platform::Surface& back = tools.Back;
    platform::TextCanvas& canvas = tools.Canvas;
    back.Fill(platform::Black);

    auto centred = [&](int y, std::string_view text) {
        canvas.TextOut(back, CentredLeft(canvas, text), y, text);
    };
    canvas.SetBrushClear();
    canvas.SetFontSize(HeadingPoints);
    canvas.SetFontColour(platform::Red);
    centred(TitleTop, "パスワード");
    centred(BackTop, "[SPACE]で戻る");
    canvas.SetFontColour(platform::Aqua);
    centred(CoinTop, "COIN:" + std::to_string(state.PasswordCoins));
    centred(PassTop, "PASS:" + std::to_string(PassNumber(state.PasswordCoins)));
    canvas.SetFontSize(MessagePoints);
    canvas.SetFontColour(flicker);
    centred(MessageTop, "COINとPASSをﾒﾓしてｲﾝﾀｰﾈｯﾄﾗﾝｷﾝｸﾞにﾁｬﾚﾝｼﾞ");
    centred(AddressTop, RankingPageAddress);
}

}  // namespace pokoran::screens
