#pragma once
// The HTML of the ranking page: the form and one board, in Japanese or English. A page is
// rendered once for everyone and kept; what belongs to one request (a message, the values
// typed or brought from the game, the highlighted row) is put into the kept page's places.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/core/board_id.h"
#include "ranking/core/rules.h"
#include "ranking/service/leaderboard.h"
#include "ranking/site/messages.h"

namespace pokoran::ranking {

struct PageView {
    Language Lang = Language::Japanese;
    BoardId Board = BoardId::AllTime();         // the board shown
    BoardId CurrentMonth = BoardId::AllTime();  // this month's, always offered
    std::vector<BoardId> Months;
    BoardPage Page;
    std::int64_t Offset = 0;
    bool PlayLink = false;  // the game is served at /play/
};

// Where the entries of a kept API answer end in its text, so that answers for parts of it are
// cut out without reading the boards again.
struct RowMarks {
    std::vector<std::uint32_t> Ends;  // just after each entry's object
    std::int64_t Offset = 0;          // the first entry's place
    std::int64_t Limit = 0;           // as asked
    std::int64_t Total = 0;           // entries on the whole board
};

struct RenderedPage {
    std::shared_ptr<const std::string> Html;
    std::shared_ptr<const RowMarks> Rows;  // API answers only
    // Byte offsets into Html, in this order: where a message paragraph goes, and the inside of
    // each input's value attribute.
    std::size_t MessageAt = 0;
    std::size_t NameAt = 0;
    std::size_t CoinsAt = 0;
    std::size_t PassAt = 0;
    std::size_t CommentAt = 0;
};

// One request's own parts of a page.
struct PagePersonal {
    std::string Message;
    bool IsError = false;
    Form Typed;
    std::optional<std::int64_t> Highlight;  // entry id
};

RenderedPage RenderBoardPage(const PageView& view);
// The page with a request's own parts in it; the kept page itself when it has none.
std::shared_ptr<const std::string> Personalise(const RenderedPage& page,
                                               const PagePersonal& personal);
std::string RenderMessagePage(std::string_view message, Language language);

// Text for HTML element content and quoted attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace pokoran::ranking
