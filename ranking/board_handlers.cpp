#include "ranking/board_handlers.h"

#include "ranking/messages.h"
#include "ranking/request_checks.h"
#include "ranking/routes.h"

namespace pokoran::ranking {
namespace {

constexpr const char* HtmlType = "text/html; charset=utf-8";

// One board page as the cache keeps it: its key holds only what changes the page.
struct PageRequest {
    Language Lang = Language::Japanese;
    std::string Month;
    std::int64_t Offset = 0;  // a multiple of PageSize
    std::string CurrentMonth;

    std::string Key() const {
        return "page/" + std::string(LanguageTag(Lang)) + "/" + Month + "/" +
               std::to_string(Offset) + "/" + CurrentMonth;
    }
    CacheScope Scope() const {
        // The rows shown and whether a next page exists.
        return {Month, Offset + PageSize + 1, true};
    }
};

RenderedPage Render(Site& site, const PageRequest& wanted) {
    PageView view;
    view.Lang = wanted.Lang;
    view.Month = wanted.Month;
    view.CurrentMonth = wanted.CurrentMonth;
    view.Offset = wanted.Offset;
    view.PlayLink = site.Play.Available();
    // The months before the board: a month gaining its first entry meanwhile makes the page
    // out of date at once, never one that looks current without it.
    view.Months = site.Board.Months();
    view.Board = site.Board.Board(wanted.Month, wanted.Offset, PageSize);
    RenderedPage page = RenderBoardPage(view);
    site.Cache.Keep(wanted.Key(), wanted.Scope(), page, view.Board.Stamp, view.Board.Settled);
    return page;
}

// The kept page when it may be served now; none when this request must render it (`mine`
// then says whether it holds the cache's claim to). A page out of date is served all the same,
// unless the request must see the latest, while its successor renders in the background.
std::optional<RenderedPage> Kept(Site& site, const PageRequest& wanted, bool mustBeCurrent,
                                 bool& mine) {
    BoardCache::Found found = site.Cache.Find(wanted.Key(), wanted.Scope());
    mine = found.Mine;
    if (!found.Page || (!found.Current && mustBeCurrent)) {
        return std::nullopt;
    }
    if (!found.Current && found.Mine) {
        mine = false;
        site.RunRead([&site, wanted] {
            try {
                Render(site, wanted);
            } catch (const std::exception& error) {
                site.Cache.Abandon(wanted.Key());
                site.Log("rendering " + wanted.Key() + ": " + error.what());
            }
        });
    }
    return found.Page;
}

http::Response PageAnswer(std::shared_ptr<const std::string> html, bool chosenLanguage,
                          Language language) {
    http::Response response;
    response.SetBody(std::move(html), HtmlType);
    response.Set("Cache-Control", "no-cache");
    response.Set("Vary", "Accept-Language, Cookie");
    if (chosenLanguage) {
        response.Set("Set-Cookie", "lang=" + std::string(LanguageTag(language)) +
                                       "; Path=/; Max-Age=31536000; SameSite=Lax");
    }
    return response;
}

std::optional<std::int64_t> Count(const std::map<std::string, std::string, std::less<>>& query,
                                  const char* key) {
    const auto place = query.find(key);
    if (place == query.end()) {
        return 0;
    }
    const std::optional<std::int32_t> value = ParseInt32(place->second);
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return *value;
}

std::string Parameter(const std::map<std::string, std::string, std::less<>>& query,
                      const char* key) {
    const auto place = query.find(key);
    return place == query.end() ? std::string() : place->second;
}

}  // namespace

void InBackground(Site& site, Work kind, const http::Request& request, http::Responder respond,
                  std::function<void(http::Responder&)> work) {
    const bool api = IsApiPath(request.Path());
    const Language language = RequestLanguage(request);
    const std::string what = request.Method + " " + std::string(request.Path());
    (kind == Work::Read ? site.RunRead
                        : site.RunWrite)([&site, respond = std::move(respond),
                                          work = std::move(work), api, language, what]() mutable {
        try {
            work(respond);
        } catch (const std::exception& error) {
            site.Log(what + ": " + error.what());
            respond(ProblemAnswer(Problem::Internal, api, language));
        }
    });
}

void GetBoardPage(Site& site, http::Request&& request, http::Responder respond) {
    const auto query = http::ParseQuery(request.Query());
    bool chosen = false;
    PageRequest wanted;
    wanted.Lang = RequestLanguage(request, &chosen);
    wanted.CurrentMonth = MonthOf(site.Board.NowMs());
    wanted.Month = query.contains("month") ? Parameter(query, "month") : wanted.CurrentMonth;
    const std::optional<std::int64_t> offset = Count(query, "offset");
    if ((wanted.Month != AllTime && !IsMonth(wanted.Month)) || !offset) {
        respond(ProblemAnswer(Problem::BadRequest, false, wanted.Lang));
        return;
    }
    wanted.Offset = *offset / PageSize * PageSize;

    PagePersonal personal;
    const std::string result = Parameter(query, "result");
    for (const Outcome known : {Outcome::Added, Outcome::Improved, Outcome::Kept}) {
        if (result == OutcomeName(known)) {
            personal.Message = OutcomeNotice(known, wanted.Lang);
        }
    }
    if (const std::optional<std::int32_t> entry = ParseInt32(Parameter(query, "entry"))) {
        personal.Highlight = *entry;
    }
    // From the game's password screen: COIN and PASS filled in, sent by the player.
    personal.Typed.Coins = Parameter(query, "coin");
    personal.Typed.Pass = Parameter(query, "pass");

    // After a submission the page must show it; otherwise one a render behind will do.
    const bool mustBeCurrent = personal.Highlight.has_value();
    bool mine = false;
    if (const std::optional<RenderedPage> page = Kept(site, wanted, mustBeCurrent, mine)) {
        respond(PageAnswer(Personalise(*page, personal), chosen, wanted.Lang));
        return;
    }
    InBackground(site, Work::Read, request, std::move(respond),
                 [&site, wanted, personal, chosen, mine](http::Responder& answer) {
                     try {
                         const RenderedPage page = Render(site, wanted);
                         answer(PageAnswer(Personalise(page, personal), chosen, wanted.Lang));
                     } catch (...) {
                         if (mine) {
                             site.Cache.Abandon(wanted.Key());
                         }
                         throw;
                     }
                 });
}

void PostBoardForm(Site& site, http::Request&& request, http::Responder respond) {
    const Language language = RequestLanguage(request);
    if (FromAnotherSite(request)) {
        respond(ProblemAnswer(Problem::CrossSite, false, language));
        return;
    }
    if (!HasMediaType(request, "application/x-www-form-urlencoded")) {
        respond(ProblemAnswer(Problem::BadRequest, false, language));
        return;
    }
    const std::string client = site.Proxies.ClientOf(request);
    const auto fields = http::ParseQuery(request.Body);
    Form typed{Parameter(fields, "name"), Parameter(fields, "coins"), Parameter(fields, "pass"),
               Parameter(fields, "comment")};
    InBackground(
        site, Work::Write, request, std::move(respond),
        [&site, language, client, typed = std::move(typed)](http::Responder& answer) {
            if (const std::optional<int> wait = site.Limit.Take(client)) {
                http::Response limited = ProblemAnswer(Problem::TooManySubmissions, false, language,
                                                       WaitMessage(*wait, language));
                limited.Set("Retry-After", std::to_string(*wait));
                answer(std::move(limited));
                return;
            }
            const auto checked = CheckForm(typed);
            if (const FormFault* fault = std::get_if<FormFault>(&checked)) {
                // This month's board with the form as typed and what is wrong.
                PageRequest wanted;
                wanted.Lang = language;
                wanted.CurrentMonth = wanted.Month = MonthOf(site.Board.NowMs());
                bool mine = false;
                std::optional<RenderedPage> page = Kept(site, wanted, false, mine);
                if (!page) {
                    page = Render(site, wanted);
                }
                PagePersonal personal;
                personal.Message = FaultMessage(*fault, language);
                personal.IsError = true;
                personal.Typed = typed;
                http::Response refused = PageAnswer(Personalise(*page, personal), false, language);
                refused.Status = 400;
                answer(std::move(refused));
                return;
            }
            const Submitted submitted = site.Board.Submit(std::get<Submission>(checked));
            const std::int64_t offset = submitted.Place / PageSize * PageSize;
            const std::string id = std::to_string(submitted.Current.Id);
            http::Response redirect;
            redirect.Status = 303;
            redirect.Set("Location", "/?month=" + submitted.Current.Month +
                                         (offset > 0 ? "&offset=" + std::to_string(offset) : "") +
                                         "&entry=" + id + "&result=" +
                                         OutcomeName(submitted.Result) + "#entry-" + id);
            answer(std::move(redirect));
        });
}

void GetStyle(Site& site, http::Request&&, http::Responder respond) {
    http::Response response;
    response.SetBody(site.Style, "text/css; charset=utf-8");
    response.Set("Cache-Control", "public, max-age=86400");
    respond(std::move(response));
}

void GetLogo(Site& site, http::Request&&, http::Responder respond) {
    http::Response response;
    response.SetBody(site.Logo, "image/png");
    response.Set("Cache-Control", "public, max-age=86400");
    respond(std::move(response));
}

}  // namespace pokoran::ranking
