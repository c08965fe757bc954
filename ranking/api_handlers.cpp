#include "ranking/api_handlers.h"

#include "ranking/json_mapping.h"
#include "ranking/messages.h"
#include "ranking/request_checks.h"
#include "ranking/routes.h"
#include "ranking/visible_text.h"

namespace pokoran::ranking {
namespace {

constexpr const char* JsonType = "application/json";

// Reads may be kept by a browser if it asks again before using them; answers to writes not
// at all (the routes' default).
http::Response JsonAnswer(int status, std::shared_ptr<const std::string> body, bool read = true) {
    http::Response response;
    response.Status = status;
    response.SetBody(std::move(body), JsonType);
    if (read) {
        response.Set("Cache-Control", "no-cache");
    }
    return response;
}

std::optional<std::int64_t> Count(const std::map<std::string, std::string, std::less<>>& query,
                                  const char* key, std::int64_t fallback) {
    const auto place = query.find(key);
    if (place == query.end()) {
        return fallback;
    }
    const std::optional<std::int32_t> value = ParseInt32(place->second);
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return *value;
}

// The board a request names ("month", this month by default), or none when it names none.
std::optional<std::string> MonthParameter(
    Site& site, const std::map<std::string, std::string, std::less<>>& query) {
    const auto place = query.find("month");
    if (place == query.end()) {
        return MonthOf(site.Board.NowMs());
    }
    if (place->second != AllTime && !IsMonth(place->second)) {
        return std::nullopt;
    }
    return place->second;
}

}  // namespace

void GetRanking(Site& site, http::Request&& request, http::Responder respond) {
    const auto query = http::ParseQuery(request.Query());
    const std::optional<std::string> month = MonthParameter(site, query);
    const std::optional<std::int64_t> offset = Count(query, "offset", 0);
    const std::optional<std::int64_t> limit = Count(query, "limit", PageSize);
    if (!month || !offset || !limit || *limit < 1 || *limit > PageSize) {
        respond(ProblemAnswer(Problem::BadQuery, true, RequestLanguage(request)));
        return;
    }
    const std::string key =
        "api/" + *month + "/" + std::to_string(*offset) + "/" + std::to_string(*limit);
    const CacheScope scope{*month};  // shows the board's total: any change reaches it
    const auto render = [&site, key, scope, month = *month, offset = *offset, limit = *limit] {
        const BoardPage page = site.Board.Board(month, offset, limit);
        RenderedPage rendered;
        rendered.Html = std::make_shared<const std::string>(BoardJson(page, month, offset, limit));
        site.Cache.Keep(key, scope, rendered, page.Stamp, page.Settled);
        return rendered.Html;
    };
    BoardCache::Found found = site.Cache.Find(key, scope);
    if (found.Page) {
        // Out of date, it is still served while its successor renders in the background.
        if (!found.Current && found.Mine) {
            site.RunRead([&site, key, render] {
                try {
                    render();
                } catch (const std::exception& error) {
                    site.Cache.Abandon(key);
                    site.Log("rendering " + key + ": " + error.what());
                }
            });
        }
        respond(JsonAnswer(200, found.Page->Html));
        return;
    }
    InBackground(site, Work::Read, request, std::move(respond),
                 [&site, key, render](http::Responder& answer) {
                     try {
                         answer(JsonAnswer(200, render()));
                     } catch (...) {
                         site.Cache.Abandon(key);
                         throw;
                     }
                 });
}

void GetPlayer(Site& site, http::Request&& request, http::Responder respond) {
    const Language language = RequestLanguage(request);
    const std::string_view path = request.Path();
    const std::optional<std::string> typed =
        http::PercentDecode(path.substr(std::string_view("/api/players/").size()), false);
    const auto query = http::ParseQuery(request.Query());
    const std::optional<std::string> month = MonthParameter(site, query);
    // Names are kept as checked: the same check finds them whichever way they are typed.
    const CheckedText name = CheckName(typed.value_or(""), MaxNameLength);
    if (!typed || !month || name.Fault != TextFault::None) {
        respond(ProblemAnswer(Problem::BadRequest, true, language));
        return;
    }
    InBackground(
        site, Work::Read, request, std::move(respond),
        [&site, language, name = name.Text, month = *month](http::Responder& answer) {
            const std::optional<Entry> entry = site.Board.Player(name, month);
            if (!entry) {
                answer(ProblemAnswer(Problem::NoSuchPlayer, true, language));
                return;
            }
            answer(JsonAnswer(200, std::make_shared<const std::string>(EntryJson(*entry))));
        });
}

void PostEntry(Site& site, http::Request&& request, http::Responder respond) {
    const Language language = RequestLanguage(request);
    if (FromAnotherSite(request)) {
        respond(ProblemAnswer(Problem::CrossSite, true, language));
        return;
    }
    // Only JSON: a form of another site cannot send it without asking first (CORS), and this
    // server never says yes.
    if (!HasMediaType(request, "application/json")) {
        respond(ProblemAnswer(Problem::NotJson, true, language));
        return;
    }
    Form form;
    switch (FormFromJson(request.Body, form)) {
        case JsonFault::None:
            break;
        case JsonFault::NotAnObject:
            respond(ProblemAnswer(Problem::InvalidJson, true, language));
            return;
        case JsonFault::MissingFields:
            respond(ProblemAnswer(Problem::MissingFields, true, language));
            return;
    }
    const std::string client = site.Proxies.ClientOf(request);
    InBackground(
        site, Work::Write, request, std::move(respond),
        [&site, language, client, form = std::move(form)](http::Responder& answer) {
            if (const std::optional<int> wait = site.Limit.Take(client)) {
                http::Response limited = ProblemAnswer(Problem::TooManySubmissions, true, language,
                                                       WaitMessage(*wait, language));
                limited.Set("Retry-After", std::to_string(*wait));
                answer(std::move(limited));
                return;
            }
            const auto checked = CheckForm(form);
            if (const FormFault* fault = std::get_if<FormFault>(&checked)) {
                http::Response refused;
                refused.Status = 400;
                refused.SetBody(ErrorJson(FaultCode(*fault), FaultMessage(*fault, language)),
                                JsonType);
                answer(std::move(refused));
                return;
            }
            const Submitted submitted = site.Board.Submit(std::get<Submission>(checked));
            answer(JsonAnswer(submitted.Result == Outcome::Kept ? 200 : 201,
                              std::make_shared<const std::string>(SubmittedJson(submitted)),
                              false));
        });
}

}  // namespace pokoran::ranking
