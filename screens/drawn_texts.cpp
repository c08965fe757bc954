#include "screens/drawn_texts.h"

#include "screens/menu_screen.h"
#include "screens/password_screen.h"
#include "screens/play_screen.h"

namespace pokoran::screens {

namespace {

// Notes every text drawn and the size it is drawn in; draws nothing.
class RecordingCanvas final : public platform::TextCanvas {
  public:
    explicit RecordingCanvas(std::vector<DrawnText>& texts) : texts_(texts) {}
    void SetFontSize(int points) override { points_ = points; }
    void SetFontColour(platform::Colour) override {}
    void SetBrushClear() override {}
    void SetBrushSolid(platform::Colour) override {}
    int TextWidth(std::string_view) override { return 0; }
    void TextOut(platform::Surface&, int, int, std::string_view text) override {
        texts_.push_back({points_, std::string(text)});
    }

  private:
    std::vector<DrawnText>& texts_;
    int points_ = 0;
};

}  // namespace

std::vector<DrawnText> TextsDrawn(const MachineState& state) {
    std::vector<DrawnText> texts;
    RecordingCanvas canvas(texts);
    platform::Surface back(platform::ScreenWidth, platform::ScreenHeight);
    const platform::ImageList images;
    const ReelSurfaces reels = MakeReelSurfaces();
    const FrameTools tools{back, canvas, images, reels};

    MachineState shown = state;
    shown.ShowDebug = true;
    DrawPlayScreen(tools, shown, 0);
    shown.ShowDebug = false;
    DrawMenuScreen(tools, shown, platform::Black);
    DrawPasswordScreen(tools, shown, platform::Black);
    return texts;
}

}  // namespace pokoran::screens
