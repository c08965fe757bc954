#pragma once
// The HTML of the ranking page: the form and one board, in the game's colours.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/rules.h"
#include "ranking/store.h"

namespace pokoran::ranking {

struct PageView {
    std::string Month;         // the board shown: "YYYY-MM" or AllTime
    std::string CurrentMonth;  // this month, always offered
    std::vector<std::string> Months;
    BoardPage Board;
    std::int64_t Offset = 0;
    std::optional<std::int64_t> Highlight;  // entry id
    std::string Notice;                     // after a submission
    std::string Error;                      // a refused submission: shown with `Typed`
    Form Typed;
};

// Text for HTML element content and quoted attribute values.
std::string HtmlEscape(std::string_view text);
std::string RenderPage(const PageView& view);
std::string RenderMessagePage(std::string_view message);

}  // namespace pokoran::ranking
