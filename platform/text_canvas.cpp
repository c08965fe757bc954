#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/font_file.h"
#include "platform/services.h"

namespace pokoran::platform {

namespace {

std::runtime_error MissingFont(const std::string& family, const std::string& detail) {
    return std::runtime_error("The Japanese font \"" + family + "\" " + detail +
                              ". Install the package " + TextFontPackage +
                              " (sudo apt-get install " + TextFontPackage + ")");
}

}  // namespace

std::string FindFontFile(const std::string& family) {
    if (FcInit() == FcFalse) {
        throw MissingFont(family, "cannot be looked up (fontconfig failed to start)");
    }
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    std::string file;
    if (match != nullptr) {
        bool familyMatches = false;
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            if (family == reinterpret_cast<const char*>(name)) {
                familyMatches = true;
            }
        }
        FcChar8* path = nullptr;
        if (familyMatches && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    if (file.empty()) {
        throw MissingFont(family, "is not installed");
    }
    return file;
}

namespace {

struct FontCloser {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// Opens sizes by pixel size, points × 96 / 72 rounded: for this face that gives the cells
// 24, 19, 17, 16 and 13 pixels high at 18, 14, 13, 12 and 10 points, as the layout expects.
class FontTextCanvas final : public TextCanvas {
  public:
    explicit FontTextCanvas(std::string file) : file_(std::move(file)) {
        if (TTF_Init() != 0) {
            throw std::runtime_error(std::string("The font renderer failed to start: ") +
                                     TTF_GetError());
        }
        try {
            for (const int points : {18, 14, 13, 12, 10}) {
                TTF_Font* font = Open(points);
                if (font == nullptr) {
                    throw MissingFont(TextFontFamily,
                                      std::string("cannot be opened (") + TTF_GetError() + ")");
                }
                if (TTF_FontHeight(font) != PixelSize(points)) {
                    throw std::runtime_error(std::string("The font \"") + TextFontFamily +
                                             "\" does not have the expected height at " +
                                             std::to_string(points) + " points");
                }
            }
        } catch (...) {
            fonts_.clear();
            TTF_Quit();
            throw;
        }
        SetFontSize(10);
    }
    ~FontTextCanvas() override {
        fonts_.clear();
        TTF_Quit();
    }
    FontTextCanvas(const FontTextCanvas&) = delete;
    FontTextCanvas& operator=(const FontTextCanvas&) = delete;

    // A size that cannot be opened keeps the current font.
    void SetFontSize(int points) override {
        if (TTF_Font* font = Open(points)) {
            font_ = font;
        }
    }
    void SetFontColour(Colour colour) override { colour_ = colour; }
    void SetBrushClear() override { solidBrush_ = false; }
    void SetBrushSolid(Colour colour) override {
        solidBrush_ = true;
        brushColour_ = colour;
    }

    int TextWidth(std::string_view text) override {
        if (text.empty()) {
            return 0;
        }
        int width = 0;
        int height = 0;
        const std::string zeroTerminated(text);
        if (TTF_SizeUTF8(font_, zeroTerminated.c_str(), &width, &height) != 0) {
            return 0;
        }
        return width;
    }

    void TextOut(Surface& target, int x, int y, std::string_view text) override {
        if (text.empty()) {
            return;
        }
        const std::string zeroTerminated(text);
        // Solid rendering gives unblended glyphs: palette index 0 is the background.
        std::unique_ptr<SDL_Surface, SurfaceDeleter> glyphs(
            TTF_RenderUTF8_Solid(font_, zeroTerminated.c_str(), SDL_Color{255, 255, 255, 255}));
        if (!glyphs) {
            return;
        }
        // The cell is the font's height; descenders of a few glyphs reach below it and are
        // drawn all the same, outside the brush.
        if (solidBrush_) {
            target.FillRect({x, y, glyphs->w, TTF_FontHeight(font_)}, brushColour_);
        }
        const auto* rows = static_cast<const Uint8*>(glyphs->pixels);
        for (int row = 0; row < glyphs->h; ++row) {
            const Uint8* in = rows + static_cast<std::ptrdiff_t>(row) * glyphs->pitch;
            for (int column = 0; column < glyphs->w; ++column) {
                if (in[column] != 0) {
                    target.SetPixel(x + column, y + row, colour_);
                }
            }
        }
    }

  private:
    static int PixelSize(int points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }

    TTF_Font* Open(int points) {
        auto& font = fonts_[points];
        if (!font) {
            font.reset(TTF_OpenFont(file_.c_str(), PixelSize(points)));
            if (!font) {
                fonts_.erase(points);
                return nullptr;
            }
            // Mono hinting is made for unblended glyphs and keeps small kana legible.
            TTF_SetFontHinting(font.get(), TTF_HINTING_MONO);
        }
        return font.get();
    }

    std::string file_;
    std::map<int, std::unique_ptr<TTF_Font, FontCloser>> fonts_;
    TTF_Font* font_ = nullptr;
    Colour colour_ = Black;
    bool solidBrush_ = false;
    Colour brushColour_ = White;
};

}  // namespace

std::unique_ptr<TextCanvas> CreateTextCanvas() {
    return std::make_unique<FontTextCanvas>(FindFontFile(TextFontFamily));
}

}  // namespace pokoran::platform
