// Draws the game's three pictures (board, lamps, reel symbols) and writes them as 8-bit
// indexed BMP files. Run by `make assets`; the game itself only embeds the results.
//
// make_images <IPA P Gothic .ttf> <output dir>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "bmp_writer.h"
#include "canvas.h"
#include "kana_font.h"
#include "machine/machine_state.h"
#include "machine/pay_table.h"
#include "pixel_font.h"

namespace pokoran::assetgen {
namespace {

namespace colour {
// Paints three pictures from geometric shapes, masks and text, and writes each as an indexed BMP.
// MakeReels and MakeLamps draw one small cell at a time and blit it into a strip; MakeBoard draws
// one 320 by 240 pattern and sets a recoloured copy beside it. Paint order is the layering, so
// grounds come first and details last. DrawSymbol serves both the reels and the pay table, where a
// small scale and the mini flag leave out fine detail. main starts SDL and SDL_ttf before the
// makers run, because the board needs a font.
constexpr Rgb Black{0, 0, 0}, White{255, 255, 255};
// Aqua fills the reel windows on the board and Lime is the ground of the lamps. Any other use
// would read as part of those areas.
constexpr Rgb Aqua{0, 255, 255}, Lime{0, 255, 0};  // key colours: nowhere else
constexpr Rgb Olive{204, 204, 0}, OliveRay{228, 228, 60}, OliveDark{153, 153, 0},
    OliveDeep{85, 85, 0};
constexpr Rgb ReelBlue{102, 153, 255}, ReelBlueDark{68, 102, 204};
constexpr Rgb MarkBlue{0, 0, 255};
constexpr Rgb Red{255, 0, 0}, LipRed{221, 0, 0}, LipDark{136, 0, 0}, LipPink{255, 136, 136};
constexpr Rgb Yellow{255, 255, 0}, FaceYellow{255, 221, 0}, FaceShade{230, 153, 0},
    FaceLight{255, 255, 170};
constexpr Rgb Pink{255, 119, 187}, PinkDark{204, 51, 136}, PinkLight{255, 204, 230};
constexpr Rgb Blush{255, 153, 102};
constexpr Rgb Skin{255, 204, 153}, SkinShade{221, 145, 94}, HairShine{68, 68, 119};
constexpr Rgb Green{51, 187, 51}, GreenDark{0, 112, 34}, GreenLight{153, 238, 102};
constexpr Rgb Maroon{153, 17, 17}, MaroonDark{96, 0, 0}, MaroonLight{204, 68, 51};
constexpr Rgb Brown{170, 102, 34}, BrownDark{102, 51, 0}, BrownLight{226, 156, 78};
constexpr Rgb Grey{176, 176, 192}, GreyDark{110, 110, 128}, GreyLight{232, 232, 240};
constexpr Rgb Orange{255, 136, 0};
constexpr Rgb Silver{187, 187, 204}, SilverLight{238, 238, 255}, SilverDark{110, 110, 136};
constexpr Rgb Plate{136, 0, 34}, PlateLight{187, 34, 68};
constexpr Rgb LampLit{136, 153, 204}, LampLitLight{200, 212, 240}, LampNumberDim{128, 0, 0};
constexpr Rgb Navy{17, 17, 68};
}  // namespace colour

using namespace colour;

// ---- Reel symbols, drawn in a 50 by 40 design space ----

void DrawMonk(Canvas& c, const Shapes& s, bool mini) {
    // Staff behind the head, gripped by a fist in front of it; too fine for the pay table.
    if (!mini) {
        Mask staff = s.Line(41, 38, 45, 6, 4) | s.Circle(45, 5, 3.6);
        c.Part(staff, Pink, Black);
        c.Shade(staff, 1, 0, PinkDark);
        c.Fill(s.Circle(44.2, 4.2, 1.1), PinkLight);
    }
    // Painted before the head, which hides their inner halves: the left ear spans x 5.5 to 12.5
    // and the head starts at x 9.
    Mask ears = s.Ellipse(9, 21, 3.5, 4.5) | s.Ellipse(39.5, 21, 3.5, 4.5);
    c.Part(ears, FaceYellow, Black);
    Mask head = s.Ellipse(24, 20, 15, 16.5);
    c.Part(head, FaceYellow, Black);
    c.Shade(head, 2, 2, FaceShade);
    c.Fill(s.Ellipse(17, 9, 4.5, 2.5), FaceLight);
    if (!mini)
        c.Fill(s.Ellipse(15.5, 8.5, 1.4, 1), White);
    // Heavy brows and small eyes: the caricature is all lips.
    c.Fill(s.Arc(17.5, 15, 3.5, 2.5, 200, 340, mini ? 2.4 : 1.8), Black);
    // The mini stroke is thicker because at the pay table's 0.38 scale 1.8 units come to about 0.7
    // pixel, and 2.4 units to about 0.9.
    c.Fill(s.Arc(30.5, 15, 3.5, 2.5, 200, 340, mini ? 2.4 : 1.8), Black);
    c.Fill(s.Ellipse(18, 18, 1.5, 2), Black);
    c.Fill(s.Ellipse(30, 18, 1.5, 2), Black);
    if (!mini) {
        c.Fill(s.Ellipse(12.5, 24, 2.5, 1.5), Blush);
        c.Fill(s.Ellipse(35.5, 24, 2.5, 1.5), Blush);
        c.Fill(s.Arc(24, 21, 2.5, 2, 20, 160, 1.2), FaceShade);
    }
    Mask lips = s.Ellipse(24, 28.5, 9, 5);
    c.Part(lips, LipRed, Black);
    c.Shade(lips, 0, 2, LipDark);
    // Comes after the shading so the shade colour cannot cover it. It runs from x 16.5 to 31.5,
    // inside the lips' 15 to 33.
    c.Fill(s.Line(16.5, 28.5, 31.5, 28.5, 1.2), Black);
    if (!mini)
        c.Fill(s.Ellipse(20.5, 26.3, 2.2, 1), LipPink);
    if (!mini) {
        // Must follow the staff. At y 27 the shaft is near x 42.4, inside the fist's 37.5 to 45.5,
        // so the fist appears to close round it.
        Mask fist = s.Ellipse(41.5, 27, 4, 3.5);
        c.Part(fist, FaceYellow, Black);
        c.Shade(fist, 1, 1, FaceShade);
    }
}

void DrawMan(Canvas& c, const Shapes& s, bool mini) {
    Mask ears = s.Ellipse(10.5, 22, 3, 4.5) | s.Ellipse(39.5, 22, 3, 4.5);
    c.Part(ears, Skin, Black);
    Mask face = s.Ellipse(25, 22, 14, 15.5);
    c.Part(face, Skin, Black);
    c.Shade(face, 2, 1, SkinShade);
    // Black hair with a side parting and a fringe falling to the right.
    Mask hair = (s.Ellipse(25, 14, 16, 11) - s.Ellipse(28, 24, 16, 11)) |
                s.Polygon({{9, 14}, {22, 7}, {38, 9}, {41, 18}, {35, 13}, {24, 14}, {14, 19}});
    // The first ellipse starts at y 3 and the one cut out of it at y 13, three units further
    // right, which leaves a cap that is thicker on the left.
    c.Part(hair, Black, Black);
    c.Fill(s.Arc(24, 14, 10, 6, 200, 250, 1.3), HairShine);
    c.Fill(s.Ellipse(19, 21, 3.2, 3.5), White);
    c.Fill(s.Ellipse(31, 21, 3.2, 3.5), White);
    c.Fill(s.Circle(20.5, 21.5, 1.6), Black);
    c.Fill(s.Circle(32.5, 21.5, 1.6), Black);
    if (!mini) {
        c.Fill(s.Line(15.5, 16.5, 21, 17, 1.4), Black);
        c.Fill(s.Line(29, 17, 34.5, 16.5, 1.4), Black);
        c.Fill(s.Arc(24.5, 26, 1.8, 1.5, 0, 180, 1.1), SkinShade);
        c.Fill(s.Ellipse(23, 31.5, 2, 1.6), LipDark);
    }
    // A hand clapped to the mouth, fingers up.
    Mask hand = s.RoundBox(24, 28, 36, 38, 3.5) | s.Ellipse(22.5, 34, 3, 2.2);
    // Painted after the mouth, since the two overlap: the hand's box starts at x 24 and the mouth
    // reaches x 25.
    c.Part(hand, Skin, Black);
    c.Shade(hand, 1, 1, SkinShade);
    if (!mini) {
        c.Fill(s.Line(27.5, 29, 27.5, 33, 1), SkinShade);
        c.Fill(s.Line(30.5, 29, 30.5, 33, 1), SkinShade);
        c.Fill(s.Line(33.5, 29.5, 33.5, 33, 1), SkinShade);
        // The triangle's base at y 11 is 3.6 units wide and the ellipse there about 3.7, so the
        // sides join without a visible step.
        Mask drop = s.Ellipse(42, 12, 2, 2.7) | s.Polygon({{40.2, 11}, {42, 6.5}, {43.8, 11}});
        c.Part(drop, GreyLight, ReelBlueDark);
    }
}

void DrawCreature(Canvas& c, const Shapes& s, bool mini) {
    // Each ear has two corners just inside the head ellipse, such as (15, 14) and (12, 26), so the
    // head painted next hides the joins.
    Mask ears = s.Polygon({{15, 14}, {1, 7}, {12, 26}}) | s.Polygon({{35, 14}, {49, 7}, {38, 26}});
    c.Part(ears, Green, Black);
    if (!mini) {
        c.Fill(s.Polygon({{13, 16}, {5, 11}, {12, 22}}), GreenDark);
        c.Fill(s.Polygon({{37, 16}, {45, 11}, {38, 22}}), GreenDark);
    }
    Mask head = s.Ellipse(25, 22, 14, 14.5);
    c.Part(head, Green, Black);
    c.Shade(head, 2, 2, GreenDark);
    c.Fill(s.Ellipse(19, 11.5, 4, 2), GreenLight);
    Mask eyes = s.Ellipse(19, 19.5, 4, 5) | s.Ellipse(31, 19.5, 4, 5);
    c.Part(eyes, White, Black);
    // The pupils sit one unit nearer the nose than the eye centres at 19 and 31, which gives a
    // slight squint.
    c.Fill(s.Circle(20, 20.5, 2), Black);
    c.Fill(s.Circle(30, 20.5, 2), Black);
    if (!mini) {
        // Set takes whole pixels, not design units, so the point is mapped through s.At() and cut
        // to integers first.
        c.Set(static_cast<int>(s.At().X(19)), static_cast<int>(s.At().Y(19)), White);
        c.Set(static_cast<int>(s.At().X(29)), static_cast<int>(s.At().Y(19)), White);
        c.Fill(s.Circle(23.5, 27, 0.8) | s.Circle(26.5, 27, 0.8), GreenDark);
    }
    Mask lips = s.Ellipse(25, 31.5, 6.5, 3.5);
    c.Part(lips, LipRed, Black);
    c.Fill(s.Line(19.5, 31.5, 30.5, 31.5, 1), Black);
    if (!mini)
        c.Fill(s.Ellipse(23, 30, 1.6, 0.8), LipPink);
}

void DrawSquareFace(Canvas& c, const Shapes& s, bool mini) {
    Mask ears = s.Circle(11.5, 9.5, 6.5) | s.Circle(38.5, 9.5, 6.5);
    c.Part(ears, Black, Black);
    if (!mini) {
        c.Fill(s.Arc(11.5, 9.5, 4, 4, 190, 260, 1.2), GreyDark);
        c.Fill(s.Arc(38.5, 9.5, 4, 4, 190, 260, 1.2), GreyDark);
    }
    Mask face = s.RoundBox(9.5, 10, 40.5, 37.5, 4.5);
    c.Part(face, Maroon, Black);
    c.Shade(face, 2, 2, MaroonDark);
    c.Fill(s.Line(14, 13.5, 22, 13.5, 1.5), MaroonLight);
    Mask eyes = s.Circle(19, 21, 4) | s.Circle(31, 21, 4);
    c.Part(eyes, White, Black);
    c.Fill(s.Circle(19.5, 22, 2), Black);
    c.Fill(s.Circle(30.5, 22, 2), Black);
    c.Fill(s.Ellipse(25, 27.5, 2.6, 1.8), Black);
    // With y pointing down, angles 25 to 155 trace the lower part of the ellipse, a smile; brows
    // use 200 to 340, the upper part. Its lowest point is 28.5 + 4.5 = 33, where the pink ellipse
    // below is placed.
    Mask mouth = s.Arc(25, 28.5, 7, 4.5, 25, 155, mini ? 1.8 : 1.5);
    c.Fill(mouth, Black);
    if (!mini)
        c.Fill(s.Ellipse(25, 33.5, 2, 1.2), LipPink);
}

void DrawDung(Canvas& c, const Shapes& s, bool mini) {
    struct Tier {
        double Cx, Cy, Rx, Ry;
    };
    // Listed from bottom to top, because each tier is painted over the one before. The first spans
    // y 27.5 to 38.5 and the second 21.5 to 31.5, so they overlap by four units.
    const Tier tiers[] = {{25, 33, 18, 5.5}, {25, 26.5, 14, 5}, {25.5, 20, 10, 4.5}};
    for (const Tier& t : tiers) {
        Mask m = s.Ellipse(t.Cx, t.Cy, t.Rx, t.Ry);
        c.Part(m, Brown, Black);
        c.Shade(m, 0, 2, BrownDark);
        // The highlight is placed and sized from the tier's radii, so it keeps its position at the
        // upper left on each one. For the bottom tier the centre is 25 - 8.1 = 16.9 across and
        // about 30.5 down.
        c.Fill(s.Ellipse(t.Cx - t.Rx * 0.45, t.Cy - t.Ry * 0.45, t.Rx * 0.3, t.Ry * 0.28),
               BrownLight);
    }
    Mask tip = s.Ellipse(26, 14.5, 6, 3.5) | s.Polygon({{22, 13}, {31, 4}, {30, 13}});
    c.Part(tip, Brown, Black);
    c.Shade(tip, 1, 1, BrownDark);
    c.Fill(s.Ellipse(24, 13.5, 1.6, 1), BrownLight);
    if (!mini) {
        c.Set(static_cast<int>(s.At().X(14)), static_cast<int>(s.At().Y(30)), White);
        c.Set(static_cast<int>(s.At().X(17)), static_cast<int>(s.At().Y(24)), White);
        // Stink lines.
        c.Fill(s.Arc(8, 11, 2.2, 3, 90, 270, 1.1) | s.Arc(8, 5, 2.2, 3, -90, 90, 1.1), White);
        // Each line is two half ellipses bulging opposite ways that meet end to end: 13 - 3 and 7
        // + 3 are both 10. This pair mirrors the left one.
        c.Fill(s.Arc(43, 13, 2.2, 3, -90, 90, 1.1) | s.Arc(43, 7, 2.2, 3, 90, 270, 1.1), White);
    }
}

void DrawCherries(Canvas& c, const Shapes& s, bool mini) {
    // Both stems end at (27, 6), which is also the leaf's first corner. Their lower ends at y 25
    // lie inside the berries, whose tops are at y 20.5, and are hidden when those are painted.
    Mask stems = s.Polyline({{14, 25}, {18, 14}, {27, 6}}, 2.2) |
                 s.Polyline({{36, 25}, {33, 14}, {27, 6}}, 2.2);
    c.Part(stems, Green, Black);
    Mask leaf = s.Polygon({{27, 6}, {33, 1.5}, {42, 2.5}, {35, 8}});
    c.Part(leaf, Green, Black);
    c.Fill(s.Line(28, 6, 39, 3, 1), GreenDark);
    // The berries span x 5 to 23 and 27 to 45, so they do not touch and their order does not
    // matter.
    for (double cx : {14.0, 36.0}) {
        Mask berry = s.Circle(cx, 29.5, 9);
        c.Part(berry, Grey, Black);
        c.Shade(berry, 2, 2, GreyDark);
        c.Fill(s.Ellipse(cx - 4, 24.5, 2.2, 1.6), White);
        c.Fill(s.Ellipse(cx - 2.5, 29, 1, 1.5) | s.Ellipse(cx + 2.5, 29, 1, 1.5), Black);
        c.Fill(s.Arc(cx, 31.5, 3, 2.2, 20, 160, mini ? 1.6 : 1.2), Black);
        if (!mini) {
            c.Fill(s.Ellipse(cx - 5.5, 32, 1.6, 1), Blush);
            c.Fill(s.Ellipse(cx + 5.5, 32, 1.6, 1), Blush);
        }
    }
}

// The shapes are built for the canvas's own size, and place fits the 50 by 40 design to it. A
// number outside 0 to 5 draws nothing and raises no error, so a new symbol needs a case here and a
// wider strip in MakeReels.
void DrawSymbol(Canvas& c, int symbol, Place place, bool mini) {
    Shapes s(c.W(), c.H(), place);
    switch (symbol) {
        case 0:
            DrawMonk(c, s, mini);
            break;
        case 1:
            DrawMan(c, s, mini);
            break;
        case 2:
            DrawCreature(c, s, mini);
            break;
        case 3:
            DrawSquareFace(c, s, mini);
            break;
        case 4:
            DrawDung(c, s, mini);
            break;
        case 5:
            DrawCherries(c, s, mini);
            break;
    }
}

Canvas MakeReels() {
    Canvas reels(300, 40, ReelBlue);
    for (int symbol = 0; symbol < 6; ++symbol) {
        // Each symbol gets a canvas of its own, so nothing drawn at its edge can spill into a
        // neighbour. Symbol 3, for example, lands at x 150.
        Canvas cell(50, 40, ReelBlue);
        DrawSymbol(cell, symbol, {}, false);
        reels.Blit(cell, 50 * symbol, 0);
    }
    return reels;
}

// ---- Lamps ----

Canvas MakeLamps() {
    // The 260 pixels hold ten cells of 26, enough for five lines in two states.
    Canvas lamps(260, 20, Lime);
    for (int line = 1; line <= pokoran::LineCount; ++line)
        for (int lit = 0; lit <= 1; ++lit) {
            Canvas lamp(26, 20, Lime);
            Shapes s(26, 20);
            // Columns 23 to 25 stay clear: the payline marks show through there.
            Mask oval = s.Ellipse(11.5, 10, 9.6, 8.2);
            lamp.Part(oval, Yellow, Black);
            lamp.Shade(oval, 1, 1, Orange);
            Mask glass = s.Ellipse(11.5, 10, 7.2, 5.8);
            lamp.Part(glass, lit ? LampLit : Black, lit ? Black : Orange);
            if (lit) {
                lamp.Fill(s.Ellipse(8, 7, 2.5, 1.3), LampLitLight);
                lamp.Set(7, 6, White);
            }
            // A single character and its terminator, so this works only for line numbers up to 9.
            char digit[2] = {static_cast<char>('0' + line), 0};
            Mask numeral = PixelText(26, 20, 10, 7, digit);
            if (lit)
                lamp.Fill(numeral.Shifted(1, 1), Black);
            // The numeral goes over its shadow, not under it. Only the lit lamp has a shadow, as
            // black would not show on the black glass of an unlit one.
            lamp.Fill(numeral, lit ? Red : LampNumberDim);
            // The slot comes from LampPattern, not from the loop order, and must be 0 to 9 to land
            // on the strip.
            lamps.Blit(lamp, 26 * pokoran::LampPattern(line, lit != 0), 0);
        }
    return lamps;
}

// ---- Board ----

class Font {
  public:
    // Needs TTF_Init to have run. If opening fails the constructor throws, so a finished Font
    // always holds an open handle.
    Font(const std::string& path, int size) : font_(TTF_OpenFont(path.c_str(), size)) {
        if (!font_)
            throw std::runtime_error("cannot open font " + path);
        TTF_SetFontHinting(font_, TTF_HINTING_MONO);
    }
    // Must run before TTF_Quit. The one Font is local to MakeBoardPattern, so it is gone by the
    // time main shuts the library down.
    ~Font() { TTF_CloseFont(font_); }
    // Copying is off because two objects would close the same handle.
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Rendered without anti-aliasing: every pixel is in or out.
    Mask Text(int w, int h, int x, int y, const char* utf8, int spacing = 0) const {
        Mask m(w, h);
        std::string text(utf8);
        // One glyph at a time so the letters can be spaced out after thickening.
        std::size_t i = 0;
        while (i < text.size()) {
            // Counts the bytes of one UTF-8 character: continuation bytes have 10 as their top two
            // bits. Each kana of the logo takes three bytes, so n ends at 3 and its twelve bytes
            // give four glyphs.
            std::size_t n = 1;
            while (i + n < text.size() && (text[i + n] & 0xC0) == 0x80)
                ++n;
            std::string glyph = text.substr(i, n);
            SDL_Surface* g =
                TTF_RenderUTF8_Solid(font_, glyph.c_str(), SDL_Color{255, 255, 255, 255});
            if (!g)
                throw std::runtime_error(TTF_GetError());
            // Solid rendering gives one byte per pixel, with 0 for the background. Rows are
            // stepped by pitch, since a row may be padded beyond its width.
            for (int gy = 0; gy < g->h; ++gy)
                for (int gx = 0; gx < g->w; ++gx)
                    if (static_cast<const Uint8*>(g->pixels)[gy * g->pitch + gx])
                        m.Set(x + gx, y + gy);
            // Moves on by the glyph's full surface width plus the spacing. A negative spacing
            // pulls the next glyph back into this one's box.
            x += g->w + spacing;
            SDL_FreeSurface(g);
            i += n;
        }
        return m;
    }

  private:
    TTF_Font* font_;
};

// Window rectangles the drawing code relies on.
struct Rect {
    // Both corners are inclusive: the first reel window, x 30 to 84, is 55 pixels wide.
    int X0, Y0, X1, Y1;
};
// The third window is 56 pixels wide, one more than the others. The gaps of nine pixels leave room
// for the two-pixel rims on both sides.
constexpr Rect kReelWindows[] = {{30, 89, 84, 229}, {94, 89, 148, 229}, {158, 89, 213, 229}};
constexpr Rect kWinBox{257, 155, 287, 166};
constexpr Rect kCoinBox{242, 194, 303, 208};

void DrawSunburst(Canvas& c, double cx, double cy) {
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x) {
            // Measures from the pixel's centre. Adding 360 turns atan2's -180 to 180 into 180 to
            // 540, so the cast always rounds down. Sectors of 12 degrees make 30 to the circle, an
            // even number, so the stripes alternate without a seam.
            double a = std::atan2(y + 0.5 - cy, x + 0.5 - cx) * 180 / M_PI + 360;
            if (static_cast<int>(a / 12) % 2 == 0)
                c.Set(x, y, OliveRay);
        }
}

// The symbol-0 face, blown up behind the logo; drawn at 1.15 times its design size.
void DrawBigFace(Canvas& c) {
    // The head's centre (170, 40) lands at 170 * 1.15 - 35.5 = 160 across and 40 * 1.15 - 10 = 36
    // down, the centre passed to DrawSunburst. Move one and the other must follow.
    Shapes s(c.W(), c.H(), Place{-35.5, -10, 1.15});
    Mask head = s.Ellipse(170, 40, 64, 60);
    Mask ear = s.Ellipse(104, 52, 10, 15);
    c.Part(ear, FaceYellow, Black);
    c.Fill(ear.Ring().Shifted(-1, 0) - ear, Black);
    c.Part(head, FaceYellow, Black);
    // Thickens the outline for the larger size. Taking the head out of the grown ring keeps the
    // extra black off the face.
    c.Fill(head.Ring().Grown() - head, Black);
    c.Shade(head, 5, 5, FaceShade);
    c.Fill(s.Ellipse(150, 4, 18, 7), FaceLight);
    c.Fill(s.Ellipse(143, 2, 5, 2.5), White);
    // Brows, eyes, the nose and the famous lips.
    c.Fill(s.Arc(149, 19, 10, 6, 200, 330, 4), Black);
    c.Fill(s.Arc(189, 19, 10, 6, 210, 340, 4), Black);
    Mask eyes = s.Ellipse(150, 28, 5, 6.5) | s.Ellipse(188, 28, 5, 6.5);
    c.Part(eyes, White, Black);
    c.Fill(s.Circle(152, 30, 3) | s.Circle(186, 30, 3), Black);
    c.Fill(s.Circle(151, 28.5, 0.8) | s.Circle(185, 28.5, 0.8), White);
    c.Fill(s.Arc(169, 42, 8, 6, 10, 170, 2.2), FaceShade);
    c.Fill(s.Ellipse(128, 54, 8, 4) | s.Ellipse(211, 54, 8, 4), Blush);
    Mask lips = s.Ellipse(170, 64, 30, 14);
    c.Part(lips, LipRed, Black);
    c.Fill(lips.Ring().Grown() - lips, Black);
    c.Shade(lips, 0, 4, LipDark);
    c.Fill(s.Line(143, 64, 197, 64, 2.2), Black);
    c.Fill(s.Ellipse(158, 57, 8, 2.5), LipPink);
    c.Fill(s.Ellipse(176, 71, 6, 2), LipPink);
}

void DrawLogo(Canvas& c, const Font& font) {
    Mask letters = font.Text(c.W(), c.H(), 6, 2, "ポコラン", -3);
    Mask bold = letters.GrownSquare();
    Mask outline = bold.GrownSquare().GrownSquare();
    // Shadow, outline and letters are painted in that order, each covering part of the one before.
    c.Fill(outline.Shifted(3, 3), OliveDeep);
    c.Fill(outline, Black);
    // Bands from yellow at the top through orange to red, like painted cabinet signs.
    int top = c.H(), bottom = 0;
    // Finds the first and last rows the thickened letters use, so the bands follow the font's real
    // height. The range starts inverted so that the first pixel found sets both ends.
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x)
            if (bold.At(x, y))
                top = std::min(top, y), bottom = std::max(bottom, y);
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x)
            if (bold.At(x, y)) {
                // Runs from 0 at the top row to 1 at the bottom; the max prevents a division by
                // zero for letters one row high. With rows 10 to 50, row 20 gives 0.25 and is
                // yellow, row 30 gives 0.5 and is orange, and row 40 gives 0.75 and is red.
                double t = static_cast<double>(y - top) / std::max(1, bottom - top);
                c.Set(x, y, t < 0.3 ? Yellow : t < 0.6 ? Orange : Red);
            }
    // Subtracting a copy moved down and right leaves just the upper left edges, which become the
    // highlight.
    c.Fill(bold - bold.Shifted(1, 1), White);
}

void DrawKeyGuide(Canvas& c, const Shapes& s) {
    struct Key {
        const char* Cap;
        const char* Action;
        int Kana;
    };
    const Key keys[] = {{"SPACE", "ベット", 3},
                        {"F1", "メニュー", 4},
                        {"ENTER", "スタート", 4},
                        {"ESC", "オワリ", 3}};
    Mask panel = s.RoundBox(4, 42, 84, 83, 3);
    c.Part(panel, Navy, Black);
    // Removing the outline and the panel from the grown ring leaves a yellow border just outside
    // the black one.
    c.Fill(panel.Ring().Grown() - panel.Ring() - panel, Yellow);
    for (int i = 0; i < 4; ++i) {
        // Caps are nine rows high, so they sit directly on one another. The last ends at 45 + 27 +
        // 8 = 80, inside the panel's 83.
        int y = 45 + 9 * i;
        Mask cap = s.RoundBox(7, y, 40, y + 8, 1.5);
        c.Fill(cap, White);
        // Colours the bottom edge of the cap, which also separates it from the next one directly
        // below.
        c.Fill(cap - cap.Shifted(0, -1), Silver);
        int w = PixelTextWidth(keys[i].Cap);
        c.Fill(PixelText(c.W(), c.H(), 24 - w / 2, y + 1, keys[i].Cap), Black);
        c.Fill(KanaText(c.W(), c.H(), 44, y + 1, keys[i].Action), Yellow);
    }
}

void DrawReelFrame(Canvas& c, const Shapes& s) {
    Mask bezel = s.RoundBox(24, 83, 222, 236, 4);
    c.Part(bezel, Silver, Black);
    c.Fill(bezel - bezel.Shifted(1, 1), SilverLight);
    c.Fill(bezel - bezel.Shifted(-1, -1), SilverDark);
    for (const Rect& r : kReelWindows) {
        Mask window = s.Box(r.X0, r.Y0, r.X1, r.Y1);
        Mask rim = window.Grown().Grown() - window;
        // Painted two pixels wide, then covered by the black line on its inner half, so one pixel
        // of silver remains outside one of black.
        c.Fill(rim, SilverDark);
        c.Fill(window.Grown() - window, Black);
        // Aqua marks the opening for the reels. Brighten passes it through unchanged, so both
        // board patterns have identical windows.
        c.Fill(window, Aqua);
    }
    // Payline marks, pixel for pixel.
    auto mark = [&](int x, int y) { c.Set(x, y, MarkBlue); };
    // These rows are 40 apart, the height of a symbol, with 159 at the middle of the window. The
    // marks come after the rims, which also cover x 28, 29, 214 and 215.
    for (int y : {119, 159, 199}) {
        for (int x = 26; x <= 29; ++x)
            mark(x, y);
        for (int x = 214; x <= 219; ++x)
            mark(x, y);
    }
    mark(26, 99), mark(27, 99), mark(28, 100), mark(29, 100);    // line 4, left
    mark(26, 219), mark(27, 218), mark(28, 218), mark(29, 217);  // line 5, left
    mark(214, 102), mark(215, 102), mark(216, 101), mark(217, 101), mark(218, 100),
        mark(219, 100);  // line 5, right
    mark(214, 216), mark(215, 216), mark(216, 217), mark(217, 217), mark(218, 218),
        mark(219, 218);  // line 4, right
}

void DrawLampBay(Canvas& c, const Shapes& s) {
    Mask bay = s.RoundBox(1, 85, 25, 234, 3);
    c.Part(bay, Black, Black);
    c.Fill(bay.Ring(), OliveDeep);
    // Small studs between the lamps, like the screws of a real lamp strip.
    for (int y : {138, 178})
        c.Part(s.Circle(13, y + 0.5, 2), SilverDark, Black);
}

void DrawPayTable(Canvas& c, const Shapes& s) {
    Mask panel = s.RoundBox(222, 1, 318, 141, 3);
    c.Part(panel, White, Black);
    c.Fill(panel.Ring().Grown() - panel.Ring() - panel, Black);
    const auto& rows = pokoran::PayTable;
    const int rowCount = static_cast<int>(rows.size());
    for (int r = 0; r < rowCount; ++r) {
        // Eight rows fit: the last starts at 4 + 119 = 123 and its cells end at 137. A ninth would
        // start at 140, against the panel's lower edge at 141.
        int y = 4 + 17 * r;
        for (int i = 0; i < 3; ++i) {
            int x = 225 + 20 * i;
            Canvas cell(19, 15, ReelBlue);
            if (rows[r].Symbols[i] != pokoran::AnySymbol) {
                // At 0.38 the 50 by 40 design becomes 19 by 15.2, and the shift of -0.2 brings its
                // bottom edge to 15, the cell's height.
                DrawSymbol(cell, rows[r].Symbols[i], {0.0, -0.2, 0.38}, true);
            } else {
                cell.Fill(PixelText(19, 15, 1, 4, "ANY"), Navy);
            }
            c.Blit(cell, x, y);
            Mask box = s.Box(x, y, x + 18, y + 14);
            c.Fill(box.Ring(), Black);
        }
        const std::string prize = std::to_string(rows[r].Prize);
        Mask pay = PixelText(c.W(), c.H(), 0, y + 4, prize);
        int w = PixelTextWidth(prize);
        // Right-aligns the number once its width is known: a width of 12 would start it at x 302.
        pay = pay.Shifted(314 - w, 0);
        // Adds a copy one pixel to the right, which makes the thin pixel digits bold.
        pay |= pay.Shifted(1, 0);
        c.Fill(pay, Red);
        // The rule lies in the free row between the cells, which end at y + 14, and the next row
        // at y + 17. The last row needs none.
        if (r < rowCount - 1)
            c.Fill(s.Box(225, y + 16, 314, y + 16), Silver);
    }
}

void DrawCounters(Canvas& c, const Shapes& s) {
    Mask plate = s.RoundBox(228, 143, 316, 222, 4);
    c.Part(plate, Plate, Black);
    c.Fill(plate - plate.Shifted(1, 1), PlateLight);
    c.Fill(plate.Ring().Grown() - plate.Ring() - plate, Yellow);
    auto label = [&](const char* text, int cx, int y) {
        Mask m = PixelText(c.W(), c.H(), cx - PixelTextWidth(text) / 2, y, text);
        c.Fill(m.Ring(), Black);
        c.Fill(m, Yellow);
    };
    label("WIN", 272, 146);
    label("COIN", 272, 185);
    for (Rect r : {kWinBox, kCoinBox}) {
        Mask box = s.Box(r.X0, r.Y0, r.X1, r.Y1);
        // From the inside out, the frame ends up one pixel each of black, dark silver and light
        // silver.
        c.Fill(box.Grown().Grown() - box, SilverDark);
        c.Fill(box.Grown() - box, Black);
        c.Fill(box, Black);
        c.Fill(box.Grown().Grown().Grown() - box.Grown().Grown(), SilverLight);
    }
    label("5LINE", 272, 213);
}

// A four-pointed glint, as printed on cabinet glass.
void DrawSparkle(Canvas& c, int x, int y) {
    for (int d = -3; d <= 3; ++d) {
        c.Set(x + d, y, White);
        c.Set(x, y + d, White);
    }
    for (int d : {-1, 1}) {
        c.Set(x + d, y + d, White);
        c.Set(x + d, y - d, White);
    }
    // Comes last because both arms paint the centre white when d is 0.
    c.Set(x, y, Yellow);
}

Canvas MakeBoardPattern(const std::string& fontPath) {
    Canvas c(320, 240, Olive);
    Shapes s(320, 240);
    // The face reaches about y 105 and x 234, so the reel frame from y 83 and the pay table from x
    // 222 must be painted later to cover its edges. The lips end near y 80 and stay in view.
    DrawSunburst(c, 160, 36);
    DrawBigFace(c);
    Font logoFont(fontPath, 36);
    DrawLogo(c, logoFont);
    DrawKeyGuide(c, s);
    DrawLampBay(c, s);
    // Follows the lamp bay, whose right edge at x 25 runs under the bezel, which starts at x 24.
    DrawReelFrame(c, s);
    DrawPayTable(c, s);
    DrawCounters(c, s);
    for (auto [x, y] : {std::pair{134, 31}, {112, 7}, {236, 230}, {262, 234}, {300, 229}})
        DrawSparkle(c, x, y);
    return c;
}

// The flash pattern: the same drawing on a pale cream ground with lighter colours.
Rgb Brighten(Rgb c) {
    if (c == Olive)
        return {255, 255, 204};
    if (c == OliveRay)
        return {255, 255, 238};
    // Aqua has to survive exactly, as it is a key colour. Black is kept so the outlines stay dark,
    // and MarkBlue gets a fixed lighter blue instead of the general lift.
    if (c == Black || c == White || c == Aqua || c == MarkBlue) {
        return c == MarkBlue ? Rgb{51, 102, 255} : c;
    }
    // Moves a channel 45 percent of the way to 255, rounding down: 0 becomes 114, 153 becomes 198,
    // and 255 stays, so it cannot overflow.
    auto lift = [](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) * 45 / 100); };
    Rgb b{lift(c.R), lift(c.G), lift(c.B)};
    // Lifted channels are at least 114 and each key colour has one at 0, so the present factor
    // cannot trigger this. It guards against a change to the lift.
    if (b == Aqua || b == Lime)
        throw std::logic_error("brightened colour hit a key colour");
    return b;
}

Canvas MakeBoard(const std::string& fontPath) {
    Canvas normal = MakeBoardPattern(fontPath);
    Canvas bright = normal;
    // Recolouring a copy instead of drawing again keeps the two patterns the same pixel for pixel,
    // so only colours change between them.
    bright.Recolour(Brighten);
    Canvas board(640, 240, Olive);
    board.Blit(normal, 0, 0);
    board.Blit(bright, 320, 0);
    return board;
}

}  // namespace
}  // namespace pokoran::assetgen

int main(int argc, char** argv) {
    using namespace pokoran::assetgen;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <font.ttf> <output dir>\n", argv[0]);
        // Wrong usage returns 2 and a failure while drawing or writing returns 1; either makes the
        // calling build step stop.
        return 2;
    }
    try {
        // No SDL subsystem is needed, hence the 0. TTF_Init runs only if SDL_Init succeeded, and
        // SDL_ttf reports through SDL's error text, so one message serves both.
        if (SDL_Init(0) != 0 || TTF_Init() != 0)
            throw std::runtime_error(SDL_GetError());
        std::string out = argv[2];
        // The pictures are made and written one at a time, so an error in a later one leaves the
        // earlier files on disk.
        WriteIndexedBmp(MakeBoard(argv[1]), out + "/board.bmp");
        WriteIndexedBmp(MakeLamps(), out + "/lamps.bmp");
        WriteIndexedBmp(MakeReels(), out + "/reels.bmp");
        TTF_Quit();
        SDL_Quit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
