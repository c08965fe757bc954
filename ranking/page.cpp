/*
 * Builds the ranking's pages as one HTML string from the values handed in, keeping no state
 * between calls. RenderPage appends strictly in document order: Head, messages, form, month links,
 * board, paging links, closing text. Head leaves the body and html elements open, so both
 * renderers have to close them. Names, comments, messages and typed form values pass through
 * HtmlEscape where they are inserted, while months and numbers go in as they stand, so a month has
 * to be well formed before it gets here.
 */
#include "ranking/page.h"

#include <algorithm>

namespace pokoran::ranking {
namespace {

// The game's own colours: black ground, aqua text, red titles, lime for what is new.
constexpr std::string_view Head = R"(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ポコラン ランキング</title>
<style>
body { background: #000; color: #0ff; font-family: "IPAGothic", "IPAPGothic", sans-serif;
       margin: 1em auto; max-width: 48em; padding: 0 1em; }
h1, h2 { color: #f00; }
h1 { margin: 0; }
header { display: flex; align-items: center; gap: 1em; }
header img { image-rendering: pixelated; }
a { color: #0f0; }
form { border: 2px solid #0ff; padding: 0.5em 1em; margin: 1em 0; }
label { display: inline-block; margin: 0.3em 1em 0.3em 0; }
input { background: #000; color: #0ff; border: 1px solid #0ff; font: inherit; padding: 0.1em 0.3em; }
button { background: #f00; color: #fff; border: 0; font: inherit; padding: 0.2em 1.2em; }
.error { color: #f00; font-weight: bold; }
.notice { color: #0f0; font-weight: bold; }
table { border-collapse: collapse; width: 100%; }
th { color: #f00; text-align: left; border-bottom: 1px solid #f00; }
td, th { padding: 0.15em 0.5em; }
td.n { text-align: right; }
tr.mine td { color: #0f0; font-weight: bold; }
nav { margin: 0.5em 0; }
.small { font-size: 0.85em; }
</style>
</head>
<body>
<header><img src="/logo.png" alt="ポコラン" width="256" height="80"><h1>ランキング</h1></header>
)";

// Takes AllTime or a YYYY-MM text: "2024-03" becomes 2024年3月のランキング, as stoi drops the leading
// zero. Without digits at position 5, substr or stoi throws.
std::string MonthTitle(std::string_view month) {
    if (month == AllTime) {
        return "歴代ランキング";
    }
    return std::string(month.substr(0, 4)) + "年" +
           std::to_string(std::stoi(std::string(month.substr(5, 2)))) + "月のランキング";
}

// The result is for an href attribute: its ampersand is already an entity, so it must not go
// through HtmlEscape again. Month 2024-03 with offset 100 gives /?month=2024-03&amp;offset=100;
// offset 0 is left out.
std::string BoardLink(std::string_view month, std::int64_t offset) {
    std::string link = "/?month=" + std::string(month);
    if (offset > 0) {
        link += "&amp;offset=" + std::to_string(offset);
    }
    return link;
}

// Only the value is escaped; label, name and extra are copied as they are, so pass fixed text for
// them.
void AppendInput(std::string& html, std::string_view label, std::string_view name,
                 std::string_view value, std::string_view extra) {
    html += "<label>" + std::string(label) + " <input name=\"" + std::string(name) + "\" value=\"" +
            HtmlEscape(value) + "\" " + std::string(extra) + "></label>\n";
}

}  // namespace

// Looks at each input character once, so the ampersands it adds are not escaped again: a<b&c
// becomes a&lt;b&amp;c. UTF-8 passes through unchanged, since the bytes of its multi-byte
// characters all lie above ASCII.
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

std::string RenderPage(const PageView& view) {
    std::string html(Head);
    if (!view.Error.empty()) {
        html += "<p class=\"error\" role=\"alert\">" + HtmlEscape(view.Error) + "</p>\n";
    }
    if (!view.Notice.empty()) {
        html += "<p class=\"notice\">" + HtmlEscape(view.Notice) + "</p>\n";
    }
    html += "<form method=\"post\" action=\"/\">\n";
    // The fields are filled from Typed, so a refused submission can be corrected without typing it
    // again. The limits in these attributes act in the browser only.
    AppendInput(html, "名前", "name", view.Typed.Name, "maxlength=\"16\" required");
    AppendInput(html, "COIN", "coins", view.Typed.Coins,
                "inputmode=\"numeric\" size=\"12\" required");
    AppendInput(html, "PASS", "pass", view.Typed.Pass, "size=\"5\" required");
    AppendInput(html, "コメント", "comment", view.Typed.Comment, "maxlength=\"40\" size=\"30\"");
    html +=
        "<button type=\"submit\">登録</button>\n"
        "<p class=\"small\">COINとPASSはゲームのパスワード画面（F1 → パスワード）に出る数字です。"
        "名前ごとに月に一つ、いちばん多いCOINが残ります。</p>\n</form>\n";

    html += "<nav>";
    std::vector<std::string> months = view.Months;
    // Months may lack the current one, which gets its link anyway; view is const, so the insertion
    // goes into a copy.
    if (std::find(months.begin(), months.end(), view.CurrentMonth) == months.end()) {
        months.insert(months.begin(), view.CurrentMonth);
    }
    for (const std::string& month : months) {
        html += month == view.Month ? "<strong>" + month + "</strong> "
                                    : "<a href=\"" + BoardLink(month, 0) + "\">" + month + "</a> ";
    }
    html += view.Month == AllTime ? std::string("<strong>歴代</strong>")
                                  : "<a href=\"" + BoardLink(AllTime, 0) + "\">歴代</a>";
    html += "</nav>\n<h2>" + MonthTitle(view.Month) + "</h2>\n";

    if (view.Board.Entries.empty()) {
        html += "<p>まだ記録がありません。</p>\n";
    } else {
        html +=
            "<table>\n<thead><tr><th>順位</th><th>名前</th><th>COIN</th><th>コメント</th>"
            "<th>日付 (UTC)</th></tr></thead>\n<tbody>\n";
        for (const Entry& entry : view.Board.Entries) {
            // Without a Highlight no row is marked. The id on each row lets a link jump to it, as
            // in #entry-42.
            const bool mine = view.Highlight && *view.Highlight == entry.Id;
            html += "<tr id=\"entry-" + std::to_string(entry.Id) + "\"" +
                    (mine ? " class=\"mine\"" : "") + "><td class=\"n\">" +
                    std::to_string(entry.Rank) + "</td><td>" + HtmlEscape(entry.Name) +
                    "</td><td class=\"n\">" + std::to_string(entry.Coins) + "</td><td>" +
                    HtmlEscape(entry.Comment) + "</td><td>" + DateTimeOf(entry.CreatedMs) +
                    "</td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }
    html += "<nav>";
    // Stepping back stops at 0: with a PageSize of 100, offset 30 leads to 0 and not to -70.
    if (view.Offset > 0) {
        html += "<a href=\"" +
                BoardLink(view.Month, std::max<std::int64_t>(0, view.Offset - PageSize)) +
                "\">前の100件</a> ";
    }
    // The strict comparison avoids a link to an empty page: with a PageSize of 100, offset 100 and
    // a Total of 200 give no next link.
    if (view.Offset + PageSize < view.Board.Total) {
        html += "<a href=\"" + BoardLink(view.Month, view.Offset + PageSize) + "\">次の100件</a>";
    }
    html +=
        "</nav>\n<p class=\"small\">PASSは打ち間違いを見つけるための数字です。"
        "計算のしかたを知っていれば誰でも作れるので、記録の証明にはなりません。</p>\n"
        "</body>\n</html>\n";
    return html;
}

std::string RenderMessagePage(std::string_view message) {
    return std::string(Head) + "<p class=\"error\">" + HtmlEscape(message) +
           "</p>\n<p><a href=\"/\">ランキングへ戻る</a></p>\n</body>\n</html>\n";
}

}  // namespace pokoran::ranking
