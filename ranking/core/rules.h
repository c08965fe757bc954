#pragma once
// What the ranking accepts: names, comments, the COIN/PASS pair and calendar months.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pokoran::ranking {

inline constexpr int MaxNameLength = 16;     // user-perceived characters, after trimming
inline constexpr int MaxCommentLength = 40;  // user-perceived characters, after trimming
inline constexpr int PageSize = 100;         // entries on a board page

// The values as typed into the form or sent to the API, untrimmed.
struct Form {
    std::string Name;
    std::string Coins;
    std::string Pass;
    std::string Comment;
};

struct Submission {
    std::string Name;
    std::int32_t Coins = 0;
    std::string Comment;
};

// The first fault found in a form; each has a stable code in the API and a message in
// messages.h.
enum class FormFault {
    NameEmpty,
    NameMalformed,
    NameInvisible,
    NameStackedMarks,
    NameTooLong,
    CommentMalformed,
    CommentStackedMarks,
    CommentTooLong,
    CoinsInvalid,
    PassInvalid,
    PassMismatch,
};

// The checked submission (name and comment in NFC, trimmed), or the first fault found.
std::variant<Submission, FormFault> CheckForm(const Form& form);

// `text` without leading and trailing ASCII white space.
std::string_view TrimAscii(std::string_view text);
// A whole decimal integer, an optional minus sign first; none if anything else is there or
// it leaves the signed 32-bit range.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// "YYYY-MM" of a moment given in milliseconds since 1970, in UTC.
std::string MonthOf(std::int64_t unixMs);
// "YYYY-MM-DD HH:MM" in UTC.
std::string DateTimeOf(std::int64_t unixMs);
// True for "YYYY-MM" with a month from 01 to 12.
bool IsMonth(std::string_view text);

}  // namespace pokoran::ranking
