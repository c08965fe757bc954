#include "screens/password_screen.h"

#include <string>

#include "screens/text_layout.h"

namespace pokoran::screens {

static_assert(POKORAN_PASS_MULTIPLIER > 0 && POKORAN_PASS_ADDEND > 0,
              "PassMultiplier and PassAddend must be positive");
static_assert(POKORAN_PASS_MODULUS >= 100 && POKORAN_PASS_MODULUS <= 999,
              "PassModulus must have three digits");

const std::int32_t PassMultiplier = POKORAN_PASS_MULTIPLIER;
const std::int32_t PassAddend = POKORAN_PASS_ADDEND;
const std::int32_t PassModulus = POKORAN_PASS_MODULUS;
const std::string_view RankingPageAddress = POKORAN_RANKING_PAGE_ADDRESS;

std::int32_t PassNumber(std::int32_t coins, std::int32_t multiplier, std::int32_t addend,
                        std::int32_t modulus) {
    // Unsigned arithmetic wraps without undefined behaviour; the conversion back is modular.
    const std::uint32_t wrapped =
        static_cast<std::uint32_t>(coins) * static_cast<std::uint32_t>(multiplier) +
        static_cast<std::uint32_t>(addend);
    return static_cast<std::int32_t>(wrapped) % modulus;
}

std::int32_t PassNumber(std::int32_t coins) {
    return PassNumber(coins, PassMultiplier, PassAddend, PassModulus);
}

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
