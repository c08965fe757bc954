#include "screens/password_screen.h"

#include <string>

#include "machine/pass_number.h"
#include "screens/text_layout.h"

namespace pokoran::screens {

void DrawPasswordScreen(const FrameTools& tools, const MachineState& state,
                        platform::Colour flicker) {
    platform::Surface& back = tools.Back;
    platform::TextCanvas& canvas = tools.Canvas;
    back.Fill(platform::Black);

    auto centred = [&](int y, std::string_view text) {
        canvas.TextOut(back, CentredLeft(canvas, text), y, text);
    };
    canvas.SetBrushClear();
    canvas.SetFontSize(18);
    canvas.SetFontColour(platform::Red);
    centred(2, "パスワード");
    centred(210, "[SPACE]で戻る");
    canvas.SetFontColour(platform::Aqua);
    centred(50, "COIN:" + std::to_string(state.PasswordCoins));
    centred(100, "PASS:" + std::to_string(PassNumber(state.PasswordCoins)));
    canvas.SetFontSize(10);
    canvas.SetFontColour(flicker);
    centred(150, "COINとPASSをﾒﾓしてｲﾝﾀｰﾈｯﾄﾗﾝｷﾝｸﾞにﾁｬﾚﾝｼﾞ");
    centred(180, RankingPageAddress);
}

}  // namespace pokoran::screens
