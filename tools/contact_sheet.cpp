#include "tools/contact_sheet.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "machine/game_sequence.h"
#include "machine/reels.h"
#include "platform/image_list.h"
#include "platform/png_file.h"
#include "screens/screens.h"
#include "tools/lab_args.h"

namespace pokoran::lab {

namespace {

constexpr int Gap = 12;
constexpr platform::Colour SheetGround = 0x383030;
// Patterns are enlarged as far as this, and no more than MaxScale times.
constexpr int EnlargedHeight = 480;
constexpr int MaxScale = 4;

const char* const ContactSheetUsage =
    "usage: pokoran-lab contact-sheet FILE.png\n"
    "  two play frames (normal and flashing board) and every pattern of the three pictures,\n"
    "  enlarged, in one PNG\n";

// One rectangle of a picture, to be shown `Scale` times enlarged.
struct Piece {
    const platform::Surface* Source;
    platform::Rect From;
    int Scale;
};
using SheetRow = std::vector<Piece>;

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

// The pieces side by side, row under row, with a gap around each; the sheet fits them.
platform::Surface LayOut(const std::vector<SheetRow>& rows) {
    int width = 0;
    int height = Gap;
    for (const SheetRow& row : rows) {
        int rowWidth = Gap;
        int rowHeight = 0;
        for (const Piece& piece : row) {
            rowWidth += piece.From.Width * piece.Scale + Gap;
            rowHeight = std::max(rowHeight, piece.From.Height * piece.Scale);
        }
        width = std::max(width, rowWidth);
        height += rowHeight + Gap;
    }
    platform::Surface sheet(width, height);
    sheet.Fill(SheetGround);
    int y = Gap;
    for (const SheetRow& row : rows) {
        int x = Gap;
        int rowHeight = 0;
        for (const Piece& piece : row) {
            PasteEnlarged(sheet, *piece.Source, piece.From, x, y, piece.Scale);
            x += piece.From.Width * piece.Scale + Gap;
            rowHeight = std::max(rowHeight, piece.From.Height * piece.Scale);
        }
        y += rowHeight + Gap;
    }
    return sheet;
}

platform::Surface DrawContactSheet() {
    const platform::ImageList images;
    const std::unique_ptr<platform::TextCanvas> canvas = platform::CreateTextCanvas();
    screens::ReelSurfaces reels = screens::MakeReelSurfaces();
    screens::PaintReelSurfaces(reels, images);

    const platform::Surface frames[] = {PlayFrame(images, *canvas, reels, 0),
                                        PlayFrame(images, *canvas, reels, 1)};
    std::vector<SheetRow> rows(1);
    for (const platform::Surface& frame : frames) {
        rows[0].push_back({&frame, {0, 0, frame.Width(), frame.Height()}, 2});
    }
    // Every pattern of each picture, one picture to a row.
    for (int item = 0; item < images.Count(); ++item) {
        const platform::ImageList::Item& picture = images[item];
        const int scale = std::clamp(EnlargedHeight / picture.PatternHeight, 1, MaxScale);
        const int across = picture.Picture.Width() / picture.PatternWidth;
        SheetRow& row = rows.emplace_back();
        for (int pattern = 0; pattern < images.PatternCount(item); ++pattern) {
            row.push_back({&picture.Picture,
                           {(pattern % across) * picture.PatternWidth,
                            (pattern / across) * picture.PatternHeight, picture.PatternWidth,
                            picture.PatternHeight},
                           scale});
        }
    }
    return LayOut(rows);
}

}  // namespace

int ContactSheetCommand(int argc, char** argv) {
    return RunCommand("contact-sheet", ContactSheetUsage, argc, argv, {},
                      [](const std::vector<std::string>& operands) {
                          ExpectOperands(operands, 1, "FILE.png");
                          try {
                              platform::WritePng(operands[0], DrawContactSheet());
                          } catch (const std::exception& failure) {
                              std::cerr << "pokoran-lab contact-sheet: " << failure.what() << '\n';
                              return 1;
                          }
                          std::cout << "wrote " << operands[0] << '\n';
                          return 0;
                      });
}

}  // namespace pokoran::lab
