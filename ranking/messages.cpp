#include "ranking/messages.h"

#include "ranking/http_message.h"

namespace pokoran::ranking {
namespace {

std::string Say(Language language, std::string japanese, std::string english) {
    return language == Language::English ? std::move(english) : std::move(japanese);
}

// A quality value ("0.8"); 1 when absent or unreadable, as a browser means it.
double Quality(std::string_view parameters) {
    const std::size_t q = parameters.find("q=");
    if (q == std::string_view::npos) {
        return 1;
    }
    const std::string text(http::TrimSpaces(parameters.substr(q + 2)));
    try {
        return std::stod(text);
    } catch (const std::exception&) {
        return 1;
    }
}

}  // namespace

Language PreferredLanguage(std::string_view acceptLanguage) {
    struct Best {
        double Quality = -1;
        std::size_t Order = 0;
    } english, japanese;
    std::size_t order = 0;
    while (!acceptLanguage.empty()) {
        const std::size_t comma = acceptLanguage.find(',');
        const std::string_view item = acceptLanguage.substr(0, comma);
        acceptLanguage =
            comma == std::string_view::npos ? std::string_view() : acceptLanguage.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view range = http::TrimSpaces(item.substr(0, semicolon));
        const double quality =
            semicolon == std::string_view::npos ? 1 : Quality(item.substr(semicolon + 1));
        const std::string_view primary = range.substr(0, range.find('-'));
        Best* language = http::SameText(primary, "en")   ? &english
                         : http::SameText(primary, "ja") ? &japanese
                                                         : nullptr;
        if (language != nullptr && quality > 0 && quality > language->Quality) {
            *language = {quality, order};
        }
        ++order;
    }
    const bool prefersEnglish =
        english.Quality > 0 &&
        (english.Quality > japanese.Quality ||
         (english.Quality == japanese.Quality && english.Order < japanese.Order));
    return prefersEnglish ? Language::English : Language::Japanese;
}

std::string_view LanguageTag(Language language) {
    return language == Language::English ? "en" : "ja";
}

bool LanguageNamed(std::string_view tag, Language& found) {
    if (tag == "ja" || tag == "en") {
        found = tag == "en" ? Language::English : Language::Japanese;
        return true;
    }
    return false;
}

int ProblemStatus(Problem problem) {
    switch (problem) {
        case Problem::BadRequest:
        case Problem::BadQuery:
        case Problem::InvalidJson:
        case Problem::MissingFields:
            return 400;
        case Problem::CrossSite:
            return 403;
        case Problem::NotFound:
        case Problem::NoSuchPlayer:
            return 404;
        case Problem::MethodNotAllowed:
            return 405;
        case Problem::BodyTooLarge:
            return 413;
        case Problem::NotJson:
        case Problem::UnsupportedEncoding:
            return 415;
        case Problem::TooManySubmissions:
            return 429;
        case Problem::HeadTooLarge:
            return 431;
        case Problem::Internal:
            return 500;
    }
    return 500;
}

const char* ProblemCode(Problem problem) {
    switch (problem) {
        case Problem::BadRequest:
            return "bad_request";
        case Problem::BadQuery:
            return "bad_query";
        case Problem::NotFound:
            return "not_found";
        case Problem::NoSuchPlayer:
            return "no_such_player";
        case Problem::MethodNotAllowed:
            return "method_not_allowed";
        case Problem::CrossSite:
            return "cross_site";
        case Problem::NotJson:
            return "not_json";
        case Problem::UnsupportedEncoding:
            return "unsupported_encoding";
        case Problem::InvalidJson:
            return "invalid_json";
        case Problem::MissingFields:
            return "missing_fields";
        case Problem::BodyTooLarge:
            return "body_too_large";
        case Problem::HeadTooLarge:
            return "head_too_large";
        case Problem::TooManySubmissions:
            return "too_many_submissions";
        case Problem::Internal:
            return "internal_error";
    }
    return "internal_error";
}

std::string ProblemMessage(Problem problem, Language language) {
    switch (problem) {
        case Problem::BadRequest:
            return Say(language, "リクエストが正しくありません。", "The request is malformed.");
        case Problem::BadQuery:
            return Say(language,
                       "month は YYYY-MM か all、offset は 0 以上、limit は 1 から " +
                           std::to_string(PageSize) + " です。",
                       "month is YYYY-MM or all, offset 0 or more, limit 1 to " +
                           std::to_string(PageSize) + ".");
        case Problem::NotFound:
            return Say(language, "見つかりません。", "Not found.");
        case Problem::NoSuchPlayer:
            return Say(language, "この名前の記録はありません。", "No entry under this name.");
        case Problem::MethodNotAllowed:
            return Say(language, "この方法では使えません。", "This method is not allowed here.");
        case Problem::CrossSite:
            return Say(language, "ほかのサイトからの送信は受け付けません。",
                       "Submissions from other sites are refused.");
        case Problem::NotJson:
            return Say(language, "本文は application/json で送ってください。",
                       "Send the body as application/json.");
        case Problem::UnsupportedEncoding:
            return Say(language, "圧縮された本文は受け付けません。",
                       "Compressed bodies are not accepted.");
        case Problem::InvalidJson:
            return Say(language, "本文は JSON のオブジェクトにしてください。",
                       "The body must be a JSON object.");
        case Problem::MissingFields:
            return Say(language, "name, coins, pass（と任意の comment）を送ってください。",
                       "Send name, coins, pass (and optionally comment).");
        case Problem::BodyTooLarge:
            return Say(language, "送られたデータが大きすぎます。", "The body is too large.");
        case Problem::HeadTooLarge:
            return Say(language, "ヘッダーが大きすぎます。", "The request's header is too large.");
        case Problem::TooManySubmissions:
            return Say(language, "送信が多すぎます。しばらく待ってからもう一度どうぞ。",
                       "Too many submissions. Please wait a while and try again.");
        case Problem::Internal:
            return Say(language, "サーバーで問題が起きました。",
                       "Something went wrong in the server.");
    }
    return {};
}

std::string WaitMessage(int seconds, Language language) {
    return Say(
        language, "送信が多すぎます。" + std::to_string(seconds) + "秒後にもう一度どうぞ。",
        "Too many submissions. Please try again in " + std::to_string(seconds) + " seconds.");
}

const char* FaultCode(FormFault fault) {
    switch (fault) {
        case FormFault::NameEmpty:
            return "name_empty";
        case FormFault::NameMalformed:
            return "name_malformed";
        case FormFault::NameInvisible:
            return "name_invisible";
        case FormFault::NameStackedMarks:
            return "name_stacked_marks";
        case FormFault::NameTooLong:
            return "name_too_long";
        case FormFault::CommentMalformed:
            return "comment_malformed";
        case FormFault::CommentStackedMarks:
            return "comment_stacked_marks";
        case FormFault::CommentTooLong:
            return "comment_too_long";
        case FormFault::CoinsInvalid:
            return "coins_invalid";
        case FormFault::PassInvalid:
            return "pass_invalid";
        case FormFault::PassMismatch:
            return "pass_mismatch";
    }
    return "bad_request";
}

std::string FaultMessage(FormFault fault, Language language) {
    const std::string name = std::to_string(MaxNameLength);
    const std::string comment = std::to_string(MaxCommentLength);
    switch (fault) {
        case FormFault::NameEmpty:
            return Say(language, "名前を入力してください。", "Please enter a name.");
        case FormFault::NameMalformed:
            return Say(language, "名前に使えない文字が含まれています。",
                       "The name holds characters that cannot be used.");
        case FormFault::NameInvisible:
            return Say(language, "名前に見えない文字が含まれています。",
                       "The name holds invisible characters.");
        case FormFault::NameStackedMarks:
            return Say(language, "名前の一つの文字に記号が重なりすぎています。",
                       "The name stacks too many marks on one character.");
        case FormFault::NameTooLong:
            return Say(language, "名前は" + name + "文字までです。",
                       "Names are at most " + name + " characters.");
        case FormFault::CommentMalformed:
            return Say(language, "コメントに使えない文字が含まれています。",
                       "The comment holds characters that cannot be used.");
        case FormFault::CommentStackedMarks:
            return Say(language, "コメントの一つの文字に記号が重なりすぎています。",
                       "The comment stacks too many marks on one character.");
        case FormFault::CommentTooLong:
            return Say(language, "コメントは" + comment + "文字までです。",
                       "Comments are at most " + comment + " characters.");
        case FormFault::CoinsInvalid:
            return Say(language, "COINは0から2147483647までの数で入力してください。",
                       "COIN must be a number from 0 to 2147483647.");
        case FormFault::PassInvalid:
            return Say(language, "PASSは数で入力してください（マイナス記号もそのまま）。",
                       "PASS must be a number (with its minus sign, if any).");
        case FormFault::PassMismatch:
            return Say(language,
                       "PASSがCOINと合いません。パスワード画面の数字をもう一度確かめてください。",
                       "PASS does not match COIN. Please check the numbers on the password "
                       "screen again.");
    }
    return {};
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Added:
            return "added";
        case Outcome::Improved:
            return "improved";
        case Outcome::Kept:
            return "kept";
    }
    return "";
}

std::string OutcomeNotice(Outcome outcome, Language language) {
    switch (outcome) {
        case Outcome::Added:
            return Say(language, "登録しました。", "Entered.");
        case Outcome::Improved:
            return Say(language, "記録を更新しました。", "Your entry is improved.");
        case Outcome::Kept:
            return Say(language,
                       "この名前には今月すでに同じか多いCOINの記録があるので、変わりません。",
                       "This name already holds as many coins or more this month, so nothing "
                       "changes.");
    }
    return {};
}

}  // namespace pokoran::ranking
