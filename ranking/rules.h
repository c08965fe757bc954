#pragma once
// What the ranking accepts: names, comments, the COIN/PASS pair and calendar months.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pokoran::ranking {

inline constexpr int MaxNameLength = 16;     // characters (code points), after trimming
inline constexpr int MaxCommentLength = 40;  // characters, after trimming
inline constexpr int PageSize = 100;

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

// The checked submission, or the Japanese message for the first fault found.
std::variant<Submission, std::string> CheckForm(const Form& form);

// `text` without leading and trailing spaces (ASCII white space and the ideographic space).
std::string_view Trim(std::string_view text);
// The number of code points in valid UTF-8 without control characters; none otherwise.
std::optional<int> PrintableLength(std::string_view text);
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
