#include "ranking/core/rules.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "machine/pass_number.h"
#include "ranking/core/visible_text.h"

namespace pokoran::ranking {
std::string_view TrimAscii(std::string_view text) {
    constexpr std::string_view spaces = " \t\n\r\v\f";
    const std::size_t start = text.find_first_not_of(spaces);
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(spaces) - start + 1);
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

std::variant<Submission, FormFault> CheckForm(const Form& form) {
    Submission checked;
    const CheckedText name = CheckName(form.Name, MaxNameLength);
    switch (name.Fault) {
        case TextFault::None:
            break;
        case TextFault::Empty:
            return FormFault::NameEmpty;
        case TextFault::Malformed:
        case TextFault::Control:
            return FormFault::NameMalformed;
        case TextFault::Invisible:
            return FormFault::NameInvisible;
        case TextFault::StackedMarks:
            return FormFault::NameStackedMarks;
        case TextFault::TooLong:
            return FormFault::NameTooLong;
    }
    checked.Name = name.Text;

    const CheckedText comment = CheckComment(form.Comment, MaxCommentLength);
    switch (comment.Fault) {
        case TextFault::None:
        case TextFault::Empty:
        case TextFault::Invisible:
            break;
        case TextFault::Malformed:
        case TextFault::Control:
            return FormFault::CommentMalformed;
        case TextFault::StackedMarks:
            return FormFault::CommentStackedMarks;
        case TextFault::TooLong:
            return FormFault::CommentTooLong;
    }
    checked.Comment = comment.Text;

    const std::optional<std::int32_t> coins = ParseInt32(TrimAscii(form.Coins));
    if (!coins || *coins < 0) {
        return FormFault::CoinsInvalid;
    }
    checked.Coins = *coins;
    const std::optional<std::int32_t> pass = ParseInt32(TrimAscii(form.Pass));
    if (!pass) {
        return FormFault::PassInvalid;
    }
    if (*pass != PassNumber(*coins)) {
        return FormFault::PassMismatch;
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
