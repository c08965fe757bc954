#include "ranking/rules.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "machine/pass_number.h"

namespace pokoran::ranking {
namespace {

// Decodes one UTF-8 sequence at `pos`, advancing it; none for a malformed, overlong or
// surrogate sequence.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    int extra = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + extra >= text.size()) {
        return std::nullopt;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += extra + 1;
    return value;
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string_view Trim(std::string_view text) {
    constexpr std::string_view ideographicSpace = "\u3000";
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (const std::string_view space :
             {std::string_view(" "), std::string_view("\t"), std::string_view("\n"),
              std::string_view("\r"), std::string_view("\v"), std::string_view("\f"),
              ideographicSpace}) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size()), trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size()), trimmed = true;
            }
        }
    }
    return text;
}

std::optional<int> PrintableLength(std::string_view text) {
    int count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        const std::optional<char32_t> c = NextCodePoint(text, pos);
        if (!c || IsControl(*c)) {
            return std::nullopt;
        }
    }
    return count;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    if (text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::variant<Submission, std::string> CheckForm(const Form& form) {
    Submission checked;
    const std::string_view name = Trim(form.Name);
    const std::optional<int> nameLength = PrintableLength(name);
    if (name.empty()) {
        return std::string("名前を入力してください。");
    }
    if (!nameLength) {
        return std::string("名前に使えない文字が含まれています。");
    }
    if (*nameLength > MaxNameLength) {
        return std::string("名前は16文字までです。");
    }
    checked.Name = name;

    const std::string_view comment = Trim(form.Comment);
    const std::optional<int> commentLength = PrintableLength(comment);
    if (!commentLength) {
        return std::string("コメントに使えない文字が含まれています。");
    }
    if (*commentLength > MaxCommentLength) {
        return std::string("コメントは40文字までです。");
    }
    checked.Comment = comment;

    const std::optional<std::int32_t> coins = ParseInt32(Trim(form.Coins));
    if (!coins || *coins < 0) {
        return std::string("COINは0から2147483647までの数で入力してください。");
    }
    checked.Coins = *coins;
    const std::optional<std::int32_t> pass = ParseInt32(Trim(form.Pass));
    if (!pass) {
        return std::string("PASSは数で入力してください（マイナス記号もそのまま）。");
    }
    if (*pass != PassNumber(*coins)) {
        return std::string(
            "PASSがCOINと合いません。パスワード画面の数字をもう一度確かめてください。");
    }
    return checked;
}

std::string MonthOf(std::int64_t unixMs) {
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(
        std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(unixMs)));
    const std::chrono::year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()));
    return text;
}

std::string DateTimeOf(std::int64_t unixMs) {
    const std::chrono::sys_time<std::chrono::milliseconds> moment{
        std::chrono::milliseconds(unixMs)};
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(moment);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::minutes>(moment - day));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

bool IsMonth(std::string_view text) {
    if (text.size() != 7 || text[4] != '-') {
        return false;
    }
    for (const std::size_t i : {0, 1, 2, 3, 5, 6}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    return month >= 1 && month <= 12;
}

}  // namespace pokoran::ranking
