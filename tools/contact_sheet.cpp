#include "tools/contact_sheet.h"

#include <exception>
#include <iostream>
#include <memory>

#include "machine/game_sequence.h"
#include "machine/reels.h"
#include "platform/image_list.h"
#include "platform/png_file.h"
#include "screens/screens.h"

namespace pokoran::lab {

namespace {

constexpr int Gap = 12;
constexpr platform::Colour SheetGround = 0x383030;

// Copies `source` into `sheet` with its top left at (x, y), each pixel as a scale × scale block.
void PasteEnlarged(platform::Surface& sheet, const platform::Surface& source, platform::Rect from,
                   int x, int y, int scale) {
    for (int row = 0; row < from.Height * scale; ++row) {
        for (int column = 0; column < from.Width * scale; ++column) {
            sheet.SetPixel(x + column, y + row,
                           source.Pixel(from.X + column / scale, from.Y + row / scale));
        }
    }
}

// A play frame between games: reels at rest, three lines bet, a win on the counters.
platform::Surface PlayFrame(const platform::ImageList& images, platform::TextCanvas& canvas,
                            const screens::ReelSurfaces& reels, int boardPattern) {
    MachineState state;
    state.GameState = GameStates::Play;
    state.Coins = 1234;
    state.WinDisplay = 25;
    state.Bet = 3;
    const int stopIndex[] = {0, 7, 6, 4};
    for (int i = 1; i <= ReelCount; ++i) {
        state.Reels[i].StopIndex = stopIndex[i];
        state.Reels[i].Offset = RestOffset(stopIndex[i]);
    }
    UpdateLamps(state);
    TickReport report;
    report.Handler = GameStates::Play;
    report.DrawsFrame = true;
    report.BoardPattern = boardPattern;
    platform::Surface back(platform::ScreenWidth, platform::ScreenHeight);
    screens::DrawFrame({back, canvas, images, reels}, state, report);
    return back;
}

}  // namespace

int ContactSheetCommand(int argc, char** argv) {
    if (argc != 1) {
        std::cerr << "usage: pokoran-lab contact-sheet FILE.png\n";
        return 2;
    }
    try {
        const platform::ImageList images;
        const std::unique_ptr<platform::TextCanvas> canvas = platform::CreateTextCanvas();
        screens::ReelSurfaces reels = screens::MakeReelSurfaces();
        screens::PaintReelSurfaces(reels, images);

        const int screen = 2 * platform::ScreenWidth;
        platform::Surface sheet(2 * screen + 3 * Gap,
                                5 * Gap + 2 * 2 * platform::ScreenHeight + 4 * 20 + 4 * 40);
        sheet.Fill(SheetGround);
        int y = Gap;
        for (int pattern = 0; pattern < 2; ++pattern) {
            const platform::Surface frame = PlayFrame(images, *canvas, reels, pattern);
            PasteEnlarged(sheet, frame, {0, 0, frame.Width(), frame.Height()},
                          Gap + pattern * (screen + Gap), y, 2);
        }
        y += 2 * platform::ScreenHeight + Gap;
        // Every pattern of each picture, row by row: the board at 2x, lamps and reels at 4x.
        const int scales[] = {2, 4, 4};
        for (int item = 0; item < images.Count(); ++item) {
            const platform::ImageList::Item& picture = images[item];
            const int scale = scales[item];
            const int across = picture.Picture.Width() / picture.PatternWidth;
            for (int pattern = 0; pattern < images.PatternCount(item); ++pattern) {
                const platform::Rect from{(pattern % across) * picture.PatternWidth,
                                          (pattern / across) * picture.PatternHeight,
                                          picture.PatternWidth, picture.PatternHeight};
                PasteEnlarged(sheet, picture.Picture, from,
                              Gap + pattern * (picture.PatternWidth * scale + Gap), y, scale);
            }
            y += picture.PatternHeight * scale + Gap;
        }
        platform::WritePng(argv[0], sheet);
    } catch (const std::exception& failure) {
        std::cerr << "pokoran-lab contact-sheet: " << failure.what() << '\n';
        return 1;
    }
    std::cout << "wrote " << argv[0] << '\n';
    return 0;
}

}  // namespace pokoran::lab
