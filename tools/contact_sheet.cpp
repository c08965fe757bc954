/*
 * Draws the game's pictures and two sample play frames into one large surface and writes it as a
 * PNG. DrawContactSheet gathers the pieces into rows, the frames first and then a row for each
 * picture, and LayOut measures the rows before it places them. The play frames come from a state
 * filled in by hand and passed to the game's own frame drawing, so no game has to be run. The
 * command turns a failure in drawing or writing into a message and status 1.
 */
#include "tools/contact_sheet.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "machine/game_sequence.h"
#include "machine/reels.h"
#include "platform/glyph_table.h"
#include "platform/image_list.h"
#include "platform/png_file.h"
#include "platform/scale_blit.h"
#include "screens/screens.h"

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

// A picture to be shown `Scale` times enlarged.
struct Piece {
    platform::Surface Picture;
    int Scale;
};
using SheetRow = std::vector<Piece>;

// A play frame between games: reels at rest, three lines bet, a win on the counters.
platform::Surface PlayFrame(const platform::ImageList& images, platform::TextCanvas& canvas,
                            const screens::ReelSurfaces& reels, int boardPattern) {
    MachineState state;
    state.GameState = GameStates::Play;
    state.Coins = 1234;
    state.WinDisplay = 25;
    state.Bet = 3;
    // Reels count from 1, so the entry at 0 only fills the place and is not read.
    const int stopIndex[] = {0, 7, 6, 4};
    for (int i = 1; i <= ReelCount; ++i) {
        state.Reels[i].StopIndex = stopIndex[i];
        // The offset is derived from the stop, so that the two fields agree on where the reel
        // rests.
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
    // First pass, sizes only. A row of two pieces 100 pixels wide at scale 2 needs 12 + 2 * (200 +
    // 12) = 436 pixels; the widest row sets the width of the sheet.
    int width = 0;
    int height = Gap;
    for (const SheetRow& row : rows) {
        int rowWidth = Gap;
        int rowHeight = 0;
        for (const Piece& piece : row) {
            rowWidth += piece.Picture.Width() * piece.Scale + Gap;
            rowHeight = std::max(rowHeight, piece.Picture.Height() * piece.Scale);
        }
        width = std::max(width, rowWidth);
        height += rowHeight + Gap;
    }
    platform::Surface sheet(width, height);
    sheet.Fill(SheetGround);
    const platform::PixelTarget target = platform::TargetOf(sheet);
    int y = Gap;
    for (const SheetRow& row : rows) {
        // The second pass steps by the same sums as the first. A change to the spacing must be
        // made in both, or pieces would no longer fit the sheet.
        int x = Gap;
        int rowHeight = 0;
        for (const Piece& piece : row) {
            platform::ScaleNearest(piece.Picture, piece.Scale, target, x, y);
            x += piece.Picture.Width() * piece.Scale + Gap;
            rowHeight = std::max(rowHeight, piece.Picture.Height() * piece.Scale);
        }
        y += rowHeight + Gap;
    }
    return sheet;
}

platform::Surface DrawContactSheet() {
    const platform::ImageList images;
    const std::unique_ptr<platform::TextCanvas> canvas = platform::CreateBuiltInGlyphCanvas();
    screens::ReelSurfaces reels = screens::MakeReelSurfaces();
    // The reel surfaces have to be painted before the play frames below draw from them.
    screens::PaintReelSurfaces(reels, images);

    std::vector<SheetRow> rows(1);
    for (const int boardPattern : {0, 1}) {
        rows[0].push_back({PlayFrame(images, *canvas, reels, boardPattern), 2});
    }
    // Every pattern of each picture, one picture to a row.
    for (int item = 0; item < images.Count(); ++item) {
        const platform::ImageList::Item& picture = images[item];
        // Whole-number division keeps the pixels square: a pattern 100 high is shown 4 times
        // enlarged, one 200 high twice, and one 600 high gives 0, which is raised to 1.
        const int scale = std::clamp(EnlargedHeight / picture.PatternHeight, 1, MaxScale);
        SheetRow& row = rows.emplace_back();
        for (int pattern = 0; pattern < images.PatternCount(item); ++pattern) {
            row.push_back({images.Pattern(item, pattern), scale});
        }
    }
    return LayOut(rows);
}

}  // namespace

int ContactSheetCommand(int argc, char** argv) {
    return cli::RunCommand("pokoran-lab contact-sheet", ContactSheetUsage, argc, argv, {},
                           [](const std::vector<std::string>& operands) {
                               // Stays outside the try, so that what it throws for a wrong operand
                               // count goes to RunCommand and is not reported here as a failed
                               // drawing.
                               cli::ExpectOperands(operands, 1, "FILE.png");
                               try {
                                   // The sheet is complete before WritePng is entered, so a
                                   // failure while drawing leaves the output file untouched.
                                   platform::WritePng(operands[0], DrawContactSheet());
                               } catch (const std::exception& failure) {
                                   std::cerr << "pokoran-lab contact-sheet: " << failure.what()
                                             << '\n';
                                   return 1;
                               }
                               std::cout << "wrote " << operands[0] << '\n';
                               return 0;
                           });
}

}  // namespace pokoran::lab
