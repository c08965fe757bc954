#include "platform/glyph_canvas.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace pokoran::platform {

namespace {

// The next character of UTF-8 `text` from `at`; a malformed byte reads as U+FFFD alone.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    int more = 0;
    char32_t code = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
        more = 3;
        code = lead & 0x07;
    } else if (lead >= 0xE0) {
        more = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xC0) {
        more = 1;
        code = lead & 0x1F;
    } else if (lead >= 0x80) {
        return 0xFFFD;
    }
    for (; more > 0; --more) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    return code;
}

class GlyphCanvas final : public TextCanvas {
  public:
    explicit GlyphCanvas(std::span<const GlyphFace> faces) : faces_(faces) { SetFontSize(10); }

    // A size the tables do not have keeps the current font.
    void SetFontSize(int points) override {
        for (const GlyphFace& face : faces_) {
            if (face.Points == points) {
                face_ = &face;
            }
        }
    }
    void SetFontColour(Colour colour) override { colour_ = colour; }
    void SetBrushClear() override { solidBrush_ = false; }
    void SetBrushSolid(Colour colour) override {
        solidBrush_ = true;
        brushColour_ = colour;
    }

    int TextWidth(std::string_view text) override { return Layout(text); }

    void TextOut(Surface& target, int x, int y, std::string_view text) override {
        const int width = Layout(text);
        if (face_ == nullptr || text.empty()) {
            return;
        }
        if (solidBrush_) {
            target.FillRect({x, y, width, face_->Height}, brushColour_);
        }
        for (const Placed& placed : placed_) {
            const auto runs = face_->Runs.subspan(placed.Shape->FirstRun, placed.Shape->RunCount);
            for (const GlyphRun& run : runs) {
                target.FillRect({x + placed.Left + run.Column, y + run.Row, run.Length, 1},
                                colour_);
            }
        }
    }

  private:
    struct Placed {
        const Glyph* Shape;
        int Left;  // the pen's column in the text's cell
    };

    const Glyph* Find(char32_t code) const {
        const auto glyphs = face_->Glyphs;
        const auto found = std::lower_bound(
            glyphs.begin(), glyphs.end(), code,
            [](const Glyph& glyph, char32_t wanted) { return glyph.Code < wanted; });
        return found != glyphs.end() && found->Code == code ? &*found : nullptr;
    }

    // Places the glyphs of `text` and returns its width. Pens advance glyph by glyph; the cell
    // spans every glyph's box, and a box reaching left of the first pen shifts the whole text
    // right by as much.
    int Layout(std::string_view text) {
        placed_.clear();
        if (face_ == nullptr) {
            return 0;
        }
        int pen = 0;
        int left = 0;
        int right = 0;
        for (std::size_t at = 0; at < text.size();) {
            const Glyph* glyph = Find(NextCharacter(text, at));
            if (glyph == nullptr) {
                continue;
            }
            placed_.push_back({glyph, pen});
            left = std::min(left, pen + glyph->Left);
            right = std::max(right, pen + glyph->Right);
            pen += glyph->Advance;
        }
        for (Placed& placed : placed_) {
            placed.Left -= left;
        }
        return right - left;
    }

    std::span<const GlyphFace> faces_;
    const GlyphFace* face_ = nullptr;
    std::vector<Placed> placed_;
    Colour colour_ = Black;
    bool solidBrush_ = false;
    Colour brushColour_ = White;
};

}  // namespace

std::unique_ptr<TextCanvas> CreateGlyphCanvas(std::span<const GlyphFace> faces) {
    return std::make_unique<GlyphCanvas>(faces);
}

}  // namespace pokoran::platform
