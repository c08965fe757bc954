#include "ranking/site/page.h"

#include <algorithm>
#include <array>

namespace pokoran::ranking {
namespace {

std::string Head(Language language) {
    return "<!DOCTYPE html>\n<html lang=\"" + std::string(LanguageTag(language)) +
           "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           Say(Text::Title, language) +
           "</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n</head>\n<body>\n"
           "<header><img src=\"/logo.png\" alt=\"ポコラン\" width=\"256\" height=\"80\"><h1>" +
           Say(Text::Heading, language) + "</h1></header>\n";
}

std::string BoardTitle(const BoardId& board, Language language) {
    if (board.IsAllTime()) {
        return Say(Text::AllTimeTitle, language);
    }
    const std::string_view month = board.Name();
    const std::string year(month.substr(0, 4));
    const int number = std::stoi(std::string(month.substr(5, 2)));
    if (language == Language::English) {
        static constexpr std::array<const char*, 12> names = {
            "January", "February", "March",     "April",   "May",      "June",
            "July",    "August",   "September", "October", "November", "December"};
        return Say(Text::MonthTitle, language, {year, names[static_cast<std::size_t>(number - 1)]});
    }
    return Say(Text::MonthTitle, language, {year, std::to_string(number)});
}

std::string BoardLink(const BoardId& board, std::int64_t offset) {
    std::string link = "/?month=" + board.Name();
    if (offset > 0) {
        link += "&amp;offset=" + std::to_string(offset);
    }
    return link;
}

// An input whose value goes in later; returns the byte offset inside its value attribute.
std::size_t AppendInput(std::string& html, std::string_view label, std::string_view name,
                        std::string_view extra) {
    html += "<label>" + std::string(label) + " <input name=\"" + std::string(name) + "\" value=\"";
    const std::size_t at = html.size();
    html += "\" " + std::string(extra) + "></label>\n";
    return at;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

RenderedPage RenderBoardPage(const PageView& view) {
    const Language language = view.Lang;
    const Language other = language == Language::English ? Language::Japanese : Language::English;
    RenderedPage page;
    std::string html = Head(language);
    html += "<p class=\"links\">";
    if (view.PlayLink) {
        html += "<a href=\"/play/\">" + Say(Text::PlayInBrowser, language) + "</a>";
    }
    html += "<a href=\"" + BoardLink(view.Board, view.Offset) +
            "&amp;lang=" + std::string(LanguageTag(other)) + "\" lang=\"" +
            std::string(LanguageTag(other)) + "\" hreflang=\"" + std::string(LanguageTag(other)) +
            "\">" + Say(Text::LanguageName, other) + "</a></p>\n";
    page.MessageAt = html.size();

    html += "<form id=\"entry\" method=\"post\" action=\"/\">\n";
    const std::string nameLimit = std::to_string(MaxNameLength);
    const std::string commentLimit = std::to_string(MaxCommentLength);
    page.NameAt = AppendInput(html, Say(Text::NameLabel, language), "name",
                              "maxlength=\"" + nameLimit + "\" required autocomplete=\"nickname\"");
    page.CoinsAt = AppendInput(html, "COIN", "coins", "inputmode=\"numeric\" size=\"12\" required");
    page.PassAt = AppendInput(html, "PASS", "pass", "size=\"5\" required");
    page.CommentAt = AppendInput(html, Say(Text::CommentLabel, language), "comment",
                                 "maxlength=\"" + commentLimit + "\" size=\"30\"");
    html += "<button type=\"submit\">" + Say(Text::EnterButton, language) +
            "</button>\n<p class=\"small\">";
    html += Say(Text::FormHelp, language, {nameLimit, commentLimit});
    html += "</p>\n</form>\n";

    html += "<nav>";
    std::vector<BoardId> months = view.Months;
    if (std::find(months.begin(), months.end(), view.CurrentMonth) == months.end()) {
        months.insert(months.begin(), view.CurrentMonth);
    }
    for (const BoardId& month : months) {
        html += month == view.Board
                    ? "<strong>" + month.Name() + "</strong> "
                    : "<a href=\"" + BoardLink(month, 0) + "\">" + month.Name() + "</a> ";
    }
    const std::string allTime = Say(Text::AllTimeLink, language);
    html += view.Board.IsAllTime()
                ? "<strong>" + allTime + "</strong>"
                : "<a href=\"" + BoardLink(BoardId::AllTime(), 0) + "\">" + allTime + "</a>";
    html += "</nav>\n<h2>" + BoardTitle(view.Board, language) + "</h2>\n";

    if (view.Page.Entries.empty()) {
        html += "<p>" + Say(Text::NoEntries, language) + "</p>\n";
    } else {
        html += "<table>\n<thead><tr><th>" + Say(Text::RankHeading, language) + "</th><th>" +
                Say(Text::NameLabel, language) + "</th><th>COIN</th><th>" +
                Say(Text::CommentLabel, language) + "</th><th>" + Say(Text::DateHeading, language) +
                "</th></tr></thead>\n<tbody>\n";
        for (const Entry& entry : view.Page.Entries) {
            html += "<tr id=\"entry-" + std::to_string(entry.Id) + "\"><td class=\"rank\">" +
                    std::to_string(entry.Rank) + "</td><td class=\"name\">" +
                    HtmlEscape(entry.Name) + "</td><td class=\"coins\">" +
                    std::to_string(entry.Coins) + "</td><td class=\"comment\">" +
                    HtmlEscape(entry.Comment) + "</td><td class=\"date\">" +
                    DateTimeOf(entry.CreatedMs) + "</td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }
    html += "<nav>";
    const std::string pageSize = std::to_string(PageSize);
    if (view.Offset > 0) {
        html += "<a href=\"" +
                BoardLink(view.Board, std::max<std::int64_t>(0, view.Offset - PageSize)) + "\">" +
                Say(Text::PreviousPage, language, {pageSize}) + "</a> ";
    }
    if (view.Offset + PageSize < view.Page.Total) {
        html += "<a href=\"" + BoardLink(view.Board, view.Offset + PageSize) + "\">" +
                Say(Text::NextPage, language, {pageSize}) + "</a>";
    }
    html +=
        "</nav>\n<p class=\"small\">" + Say(Text::PassNote, language) + "</p>\n</body>\n</html>\n";
    page.Html = std::make_shared<const std::string>(std::move(html));
    return page;
}

std::shared_ptr<const std::string> Personalise(const RenderedPage& page,
                                               const PagePersonal& personal) {
    const Form& typed = personal.Typed;
    if (personal.Message.empty() && typed.Name.empty() && typed.Coins.empty() &&
        typed.Pass.empty() && typed.Comment.empty() && !personal.Highlight) {
        return page.Html;
    }
    const std::string& html = *page.Html;
    std::string filled;
    filled.reserve(html.size() + 512);
    filled.append(html, 0, page.MessageAt);
    if (!personal.Message.empty()) {
        filled += personal.IsError ? "<p class=\"error\" role=\"alert\">" : "<p class=\"notice\">";
        filled += HtmlEscape(personal.Message) + "</p>\n";
    }
    filled.append(html, page.MessageAt, page.NameAt - page.MessageAt);
    filled += HtmlEscape(typed.Name);
    filled.append(html, page.NameAt, page.CoinsAt - page.NameAt);
    filled += HtmlEscape(typed.Coins);
    filled.append(html, page.CoinsAt, page.PassAt - page.CoinsAt);
    filled += HtmlEscape(typed.Pass);
    filled.append(html, page.PassAt, page.CommentAt - page.PassAt);
    filled += HtmlEscape(typed.Comment);
    filled.append(html, page.CommentAt);
    if (personal.Highlight) {
        const std::string row = "<tr id=\"entry-" + std::to_string(*personal.Highlight) + "\"";
        const std::size_t at = filled.find(row);
        if (at != std::string::npos) {
            filled.insert(at + row.size(), " class=\"mine\"");
        }
    }
    return std::make_shared<const std::string>(std::move(filled));
}

std::string RenderMessagePage(std::string_view message, Language language) {
    return Head(language) + "<p class=\"error\">" + HtmlEscape(message) +
           "</p>\n<p><a href=\"/\">" + Say(Text::BackToRanking, language) +
           "</a></p>\n</body>\n</html>\n";
}

}  // namespace pokoran::ranking
