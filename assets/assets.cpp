#include "assets/assets.h"

namespace pokoran::assets {

namespace embedded {
// Each is defined by a source generated from the file of the same name (see CMakeLists.txt).
IndexedPicture images_board_bmp();
IndexedPicture images_lamps_bmp();
IndexedPicture images_reels_bmp();
std::span<const std::uint8_t> sounds_bet_wav();
std::span<const std::uint8_t> sounds_start_wav();
std::span<const std::uint8_t> sounds_win_wav();
std::span<const std::uint8_t> sounds_dung_wav();
std::span<const std::uint8_t> sounds_reach_wav();
std::span<const std::uint8_t> sounds_monk_reach_wav();
std::span<const std::uint8_t> sounds_monk_wav();
std::span<const std::uint8_t> sounds_menu_wav();
std::span<const std::uint8_t> sounds_stop1_wav();
std::span<const std::uint8_t> sounds_stop2_wav();
std::span<const std::uint8_t> sounds_stop3_wav();
}  // namespace embedded

constexpr std::uint32_t kAqua = 0xFFFF00;
constexpr std::uint32_t kLime = 0x00FF00;

// Built on first use rather than at static initialisation, so callers in other static
// initialisers are safe.
std::span<const ImageItem> ImageItems() {
    static const ImageItem items[] = {
        {"盤面", embedded::images_board_bmp(), 320, 240, true, kAqua},
        {"ランプ", embedded::images_lamps_bmp(), 26, 20, true, kLime},
        {"リール", embedded::images_reels_bmp(), 50, 40, false, 0},
    };
    return items;
}

std::span<const WaveItem> WaveItems() {
    static const WaveItem items[] = {
        {"ベット", embedded::sounds_bet_wav()},   {"スタート", embedded::sounds_start_wav()},
        {"小役", embedded::sounds_win_wav()},     {"ウンコ", embedded::sounds_dung_wav()},
        {"リーチ", embedded::sounds_reach_wav()}, {"和リーチ", embedded::sounds_monk_reach_wav()},
        {"和尚", embedded::sounds_monk_wav()},    {"メニュー", embedded::sounds_menu_wav()},
        {"停止1", embedded::sounds_stop1_wav()},  {"停止2", embedded::sounds_stop2_wav()},
        {"停止3", embedded::sounds_stop3_wav()},
    };
    return items;
}

}  // namespace pokoran::assets
