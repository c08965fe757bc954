// Built only by the layer tests: a program of the core alone (rules, coin file, pictures,
// screens) that draws a frame in memory. Its linked libraries must hold no desktop library.
#include <algorithm>
#include <string_view>

#include "machine/start_up.h"
#include "machine/tick.h"
#include "platform/image_list.h"
#include "screens/screens.h"
#include "storage/coin_text.h"

namespace {

class NoText : public pokoran::platform::TextCanvas {
  public:
    void SetFontSize(int) override {}
    void SetFontColour(pokoran::platform::Colour) override {}
    void SetBrushClear() override {}
    void SetBrushSolid(pokoran::platform::Colour) override {}
    int TextWidth(std::string_view) override { return 0; }
    void TextOut(pokoran::platform::Surface&, int, int, std::string_view) override {}
};

}  // namespace

int main() {
    using namespace pokoran;
    MachineState state;
    FormCreate(state, 1, storage::ParseCoinText(storage::FormatCoinText(100, 3, 5)).Machine);
    const platform::ImageList images;
    NoText canvas;
    screens::ReelSurfaces reels = screens::MakeReelSurfaces();
    screens::PaintReelSurfaces(reels, images);
    platform::Surface back(platform::ScreenWidth, platform::ScreenHeight);
    TickReport report;
    while (!report.DrawsFrame) {
        report = DXTimer1Timer(state);
    }
    screens::DrawFrame({back, canvas, images, reels}, state, report);
    const auto& pixels = back.Pixels();
    return std::any_of(pixels.begin(), pixels.end(), [](auto c) { return c != platform::Black; })
               ? 0
               : 1;
}
