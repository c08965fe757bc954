// Writes one PNG for reviewing the built-in art: two mock play screens (normal and flashing
// board, reels at rest, some lamps lit) and every pattern of the three pictures, enlarged.
//
// pokoran-contact-sheet <out.png> [font.ttf]   (the font only draws the mock counters)

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/assets.h"

#ifdef POKORAN_SHEET_TEXT
#include <SDL_ttf.h>
#endif

namespace {

using pokoran::assets::ImageItem;

struct Rgb {
    std::uint8_t R, G, B;
};

class Image {
  public:
    Image(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, fill) {}
    int W() const { return w_; }
    int H() const { return h_; }
    Rgb Get(int x, int y) const { return px_[y * w_ + x]; }
    void Set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_)
            px_[y * w_ + x] = c;
    }
    void Paste(const Image& src, int x0, int y0, int scale) {
        for (int y = 0; y < src.h_ * scale; ++y)
            for (int x = 0; x < src.w_ * scale; ++x)
                Set(x0 + x, y0 + y, src.Get(x / scale, y / scale));
    }
    void WritePng(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            throw std::runtime_error("cannot write " + path);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(f);
            throw std::runtime_error("libpng failed on " + path);
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, w_, h_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w_) * 3);
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                Rgb c = Get(x, y);
                row[x * 3] = c.R, row[x * 3 + 1] = c.G, row[x * 3 + 2] = c.B;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }

  private:
    int w_, h_;
    std::vector<Rgb> px_;
};

// A decoded picture: colours plus which pixels are the item's key colour.
struct Picture {
    Image Colours{1, 1, {}};
    std::vector<bool> Key;
    const ImageItem* Item = nullptr;

    Image Pattern(int p) const {
        int across = Colours.W() / Item->PatternWidth;
        int x0 = p % across * Item->PatternWidth, y0 = p / across * Item->PatternHeight;
        Image out(Item->PatternWidth, Item->PatternHeight, {});
        for (int y = 0; y < out.H(); ++y)
            for (int x = 0; x < out.W(); ++x)
                out.Set(x, y, Colours.Get(x0 + x, y0 + y));
        return out;
    }
    void Draw(Image& target, int p, int tx, int ty) const {
        int across = Colours.W() / Item->PatternWidth;
        int x0 = p % across * Item->PatternWidth, y0 = p / across * Item->PatternHeight;
        for (int y = 0; y < Item->PatternHeight; ++y)
            for (int x = 0; x < Item->PatternWidth; ++x)
                if (!Item->Transparent || !Key[(y0 + y) * Colours.W() + x0 + x])
                    target.Set(tx + x, ty + y, Colours.Get(x0 + x, y0 + y));
    }
};

Picture Decode(const ImageItem& item) {
    SDL_Surface* s =
        SDL_LoadBMP_RW(SDL_RWFromConstMem(item.Bmp.data(), static_cast<int>(item.Bmp.size())), 1);
    if (!s || !s->format->palette)
        throw std::runtime_error(std::string("cannot decode ") + item.Name);
    Picture pic;
    pic.Item = &item;
    pic.Colours = Image(s->w, s->h, {});
    pic.Key.assign(static_cast<std::size_t>(s->w) * s->h, false);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            SDL_Color c =
                s->format->palette->colors[static_cast<const Uint8*>(s->pixels)[y * s->pitch + x]];
            pic.Colours.Set(x, y, {c.r, c.g, c.b});
            std::uint32_t bgr = c.r | c.g << 8 | c.b << 16;
            pic.Key[y * s->w + x] = item.Transparent && bgr == item.KeyColour;
        }
    SDL_FreeSurface(s);
    return pic;
}

// The play screen as the game draws it: reels, board over them, lamps, counters.
Image MockPlayScreen(const std::vector<Picture>& pics, int boardPattern, const std::string& font) {
    const int strips[3][12] = {{0, 1, 4, 2, 5, 3, 4, 0, 1, 4, 2, 5},
                               {0, 4, 3, 2, 1, 5, 4, 0, 4, 3, 2, 1},
                               {0, 1, 4, 3, 4, 5, 2, 0, 1, 4, 3, 4}};
    const int stopIndex[3] = {7, 6, 4};
    Image screen(320, 240, {0, 0, 0});
    for (int i = 0; i < 3; ++i) {
        Image strip(50, 480, {});
        for (int j = 0; j < 12; ++j)
            pics[2].Draw(strip, strips[i][j], 0, 40 * j);
        int offset = 40 * stopIndex[i] - 10;
        for (int y = 0; y < 139; ++y)
            for (int x = 0; x < 50; ++x)
                screen.Set(64 * (i + 1) - 31 + x, 90 + y, strip.Get(x, offset + y));
    }
    pics[0].Draw(screen, boardPattern, 0, 0);
    const int lampY[5] = {149, 109, 189, 89, 209};  // lines 1 to 5
    for (int line = 1; line <= 5; ++line)
        pics[1].Draw(screen, 2 * (line - 1) + (line <= 3), 3, lampY[line - 1]);
#ifdef POKORAN_SHEET_TEXT
    if (!font.empty()) {
        auto text = [&](int size, const char* digits, int right, int top) {
            TTF_Font* f = TTF_OpenFont(font.c_str(), size);
            if (!f)
                return;
            SDL_Surface* g = TTF_RenderUTF8_Solid(f, digits, SDL_Color{255, 0, 0, 255});
            for (int y = 0; y < g->h; ++y)
                for (int x = 0; x < g->w; ++x)
                    if (static_cast<const Uint8*>(g->pixels)[y * g->pitch + x])
                        screen.Set(right - g->w + x, top + y, {255, 0, 0});
            SDL_FreeSurface(g);
            TTF_CloseFont(f);
        };
        text(19, "1234", 300, 192);
        text(13, "25", 286, 155);
    }
#else
    (void)font;
#endif
    return screen;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <out.png> [font.ttf]\n", argv[0]);
        return 2;
    }
    try {
        if (SDL_Init(0) != 0)
            throw std::runtime_error(SDL_GetError());
#ifdef POKORAN_SHEET_TEXT
        TTF_Init();
#endif
        std::vector<Picture> pics;
        for (const ImageItem& item : pokoran::assets::ImageItems())
            pics.push_back(Decode(item));
        std::string font = argc == 3 ? argv[2] : "";

        const int gap = 12;
        Image sheet(2 * 640 + 3 * gap, 5 * gap + 480 + 480 + 80 + 160, {48, 48, 56});
        int y = gap;
        sheet.Paste(MockPlayScreen(pics, 0, font), gap, y, 2);
        sheet.Paste(MockPlayScreen(pics, 1, font), 2 * gap + 640, y, 2);
        y += 480 + gap;
        sheet.Paste(pics[0].Pattern(0), gap, y, 2);
        sheet.Paste(pics[0].Pattern(1), 2 * gap + 640, y, 2);
        y += 480 + gap;
        for (int p = 0; p < 10; ++p)
            sheet.Paste(pics[1].Pattern(p), gap + p * (104 + gap), y, 4);
        y += 80 + gap;
        for (int p = 0; p < 6; ++p)
            sheet.Paste(pics[2].Pattern(p), gap + p * (200 + gap), y, 4);
        sheet.WritePng(argv[1]);
        std::printf("wrote %s\n", argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "contact-sheet: %s\n", e.what());
        return 1;
    }
    return 0;
}
