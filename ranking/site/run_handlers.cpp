#include "ranking/site/run_handlers.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <variant>

#include "ranking/core/gzip.h"
#include "ranking/core/rules.h"
#include "ranking/site/json_mapping.h"
#include "ranking/site/messages.h"
#include "ranking/site/page.h"
#include "ranking/site/routes.h"
#include "ranking/site/slump_svg.h"
#include "ranking/site/submission_door.h"

namespace pokoran::ranking {
namespace {

using nlohmann::json;

constexpr Door RunDoor{true, "application/json", Problem::NotJson};

http::Response Json(int status, const json& value, bool read = false) {
    http::Response response;
    response.Status = status;
    response.SetBody(value.dump(), "application/json");
    if (read) {
        response.Set("Cache-Control", "no-cache");
    }
    return response;
}

http::Response Refused(int status, std::string_view code, std::string_view message) {
    http::Response response;
    response.Status = status;
    response.SetBody(ErrorJson(code, message), "application/json");
    return response;
}

int RefusalStatus(RunRefusal refusal) {
    switch (refusal) {
        case RunRefusal::NoSuchRun:
            return 404;
        case RunRefusal::BadToken:
            return 403;
        case RunRefusal::TokenSpent:
        case RunRefusal::HeadSpent:
        case RunRefusal::NameTaken:
            return 409;
    }
    return 403;
}

std::string_view RefusalMessage(RunRefusal refusal) {
    switch (refusal) {
        case RunRefusal::NoSuchRun:
            return "There is no such run.";
        case RunRefusal::BadToken:
            return "That token opens no start of this run.";
        case RunRefusal::TokenSpent:
            return "A segment from this start was accepted already; continue from its head.";
        case RunRefusal::HeadSpent:
            return "This run was continued from that head already.";
        case RunRefusal::NameTaken:
            return "Another run holds that name.";
    }
    return "";
}

json MachineJson(const RunMachine& machine) {
    return json::array({machine.Coins, machine.Setting, machine.Mode});
}

// "/api/runs/12/segments" → 12 and "segments".
bool SplitRunPath(std::string_view path, std::string_view prefix, std::int64_t& id,
                  std::string_view& rest) {
    path.remove_prefix(prefix.size());
    const std::size_t slash = path.find('/');
    const std::string_view number = path.substr(0, slash);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
    if (error != std::errc() || end != number.data() + number.size() || id <= 0) {
        return false;
    }
    rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    return true;
}

std::optional<json> ParseObject(std::string_view body) {
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> StringField(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

json CounterJson(const RunView& view) {
    json recent = json::array();
    for (const replay::RecentHit& hit : view.Counter.RecentHits) {
        recent.push_back(json::array({hit.Game, hit.Payout}));
    }
    return {{"games", view.Counter.Games},
            {"coins_in", view.Counter.CoinsIn},
            {"coins_out", view.Counter.CoinsOut},
            {"payout_rate", view.Counter.PayoutRate()},
            {"top_prizes", view.Counter.TopPrizes},
            {"games_since_top_prize", view.Counter.GamesSinceTopPrize},
            {"recent_hits", recent},
            {"slump", view.Slump}};
}

json EntryJson(const RunEntry& entry, std::int64_t rank) {
    json value = {{"rank", rank},
                  {"run", entry.Id},
                  {"name", entry.Name},
                  {"comment", entry.Comment},
                  {"coins", entry.Coins},
                  {"games", entry.Games},
                  {"date", DateTimeOf(entry.UpdatedMs)}};
    value["percentile"] = entry.Percentile ? json(*entry.Percentile) : json(nullptr);
    return value;
}

void PostSegment(Site& site, http::Request&& request, http::Responder respond, std::int64_t runId) {
    const Language language = RequestLanguage(request);
    if (!Admitted(RunDoor, request, language, respond)) {
        return;
    }
    std::string body = std::move(request.Body);
    if (const auto coding = request.Find("Content-Encoding");
        coding && (*coding == "gzip" || *coding == "GZIP")) {
        std::optional<std::string> inflated = Gunzip(body, MaxInflatedSegmentBytes);
        if (!inflated) {
            respond(Refused(413, "segment_too_large",
                            "The gzipped segment is not gzip or inflates beyond 4 MiB."));
            return;
        }
        body = std::move(*inflated);
    }
    const std::optional<json> object = ParseObject(body);
    if (!object) {
        respond(ProblemAnswer(Problem::InvalidJson, true, language));
        return;
    }
    const auto token = StringField(*object, "token");
    const auto script = StringField(*object, "script");
    const auto name = StringField(*object, "name");
    const std::string comment = StringField(*object, "comment").value_or("");
    if (!token || !script || !name) {
        respond(ProblemAnswer(Problem::MissingFields, true, language));
        return;
    }
    Receive<std::variant<Limited, SegmentResult>>(
        site, request, std::move(respond),
        [&site, runId, token = *token, name = *name, comment, script = *script](
            Submissions& desk, const std::string& client) -> std::variant<Limited, SegmentResult> {
            if (const std::optional<Limited> limited = desk.Admit(client)) {
                return *limited;
            }
            return site.Runs->Submit(runId, token, name, comment, script);
        },
        [language](std::variant<Limited, SegmentResult>&& outcome, http::Responder& answer) {
            if (const auto* limited = std::get_if<Limited>(&outcome)) {
                answer(LimitedAnswer(*limited, true, language));
                return;
            }
            const SegmentResult& result = std::get<SegmentResult>(outcome);
            if (const auto* refusal = std::get_if<RunRefusal>(&result)) {
                answer(Refused(RefusalStatus(*refusal), RefusalCode(*refusal),
                               RefusalMessage(*refusal)));
            } else if (const auto* fault = std::get_if<FormFault>(&result)) {
                answer(Refused(400, FaultCode(*fault), FaultMessage(*fault, language)));
            } else if (const auto* refused = std::get_if<SegmentRefused>(&result)) {
                answer(Refused(422, refused->Code, refused->Message));
            } else {
                const SegmentAccepted& accepted = std::get<SegmentAccepted>(result);
                answer(Json(201, {{"run", accepted.RunId},
                                  {"verified", true},
                                  {"coins", accepted.Coins},
                                  {"games", accepted.Games},
                                  {"end", MachineJson(accepted.End)},
                                  {"luck", "pending"},
                                  {"head", accepted.Head}}));
            }
        });
}

void GetRunFile(Site& site, http::Request&& request, http::Responder respond, std::int64_t runId,
                bool counter) {
    InBackground(
        site, Work::Read, request, std::move(respond),
        [&site, runId, counter, language = RequestLanguage(request)](http::Responder& answer) {
            const std::optional<RunView> view = site.Runs->View(runId);
            if (!view) {
                answer(ProblemAnswer(Problem::NotFound, true, language));
                return;
            }
            if (counter) {
                answer(Json(200, CounterJson(*view), true));
                return;
            }
            json segments = json::array();
            for (const RunSegment& segment : view->Segments) {
                json item = {{"seed", segment.Start.Seed},
                             {"script", segment.Script},
                             {"issued_at", segment.Start.IssuedMs / 1000.0},
                             {"received_at", segment.ReceivedMs / 1000.0},
                             {"coins", segment.PassCoins},
                             {"games", segment.Games}};
                item["machine"] =
                    segment.Start.Machine ? MachineJson(*segment.Start.Machine) : json(nullptr);
                segments.push_back(std::move(item));
            }
            json run = EntryJson(view->Entry, 0);
            run.erase("rank");
            run["segments"] = std::move(segments);
            answer(Json(200, run, true));
        });
}

std::optional<std::pair<std::int64_t, std::int64_t>> Paging(const http::Request& request) {
    std::int64_t offset = 0;
    std::int64_t limit = PageSize;
    for (const auto& [key, value] : http::ParseQuery(request.Query())) {
        std::int64_t* target = key == "offset" ? &offset : key == "limit" ? &limit : nullptr;
        if (target == nullptr) {
            continue;
        }
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), *target);
        if (error != std::errc() || end != value.data() + value.size()) {
            return std::nullopt;
        }
    }
    if (offset < 0 || offset > 1'000'000'000 || limit < 1 || limit > PageSize) {
        return std::nullopt;
    }
    return std::pair(offset, limit);
}

std::string Percent(const std::optional<double>& percentile) {
    if (!percentile) {
        return "–";
    }
    return std::to_string(static_cast<int>(*percentile + 0.5)) + " %";
}

std::string PageHead(std::string_view title, Language language) {
    return "<!DOCTYPE html>\n<html lang=\"" + std::string(LanguageTag(language)) +
           "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width, initial-scale=1\"><title>" +
           HtmlEscape(title) +
           "</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body><main>";
}

}  // namespace

bool TakesSegment(std::string_view method, std::string_view target) {
    if (method != "POST" || !target.starts_with("/api/runs/")) {
        return false;
    }
    std::int64_t id = 0;
    std::string_view rest;
    return SplitRunPath(target.substr(0, target.find('?')), "/api/runs/", id, rest) &&
           rest == "segments";
}

void PostRun(Site& site, http::Request&& request, http::Responder respond) {
    const Language language = RequestLanguage(request);
    if (!Admitted(RunDoor, request, language, respond)) {
        return;
    }
    const std::optional<json> object = ParseObject(request.Body.empty() ? "{}" : request.Body);
    if (!object) {
        respond(ProblemAnswer(Problem::InvalidJson, true, language));
        return;
    }
    const std::optional<std::string> head = StringField(*object, "token");
    if (object->contains("token") && !head) {
        respond(ProblemAnswer(Problem::MissingFields, true, language));
        return;
    }
    Receive<std::variant<Limited, StartResult>>(
        site, request, std::move(respond),
        [&site, head](Submissions& desk,
                      const std::string& client) -> std::variant<Limited, StartResult> {
            if (const std::optional<Limited> limited = desk.Admit(client)) {
                return *limited;
            }
            return site.Runs->Open(head);
        },
        [language](std::variant<Limited, StartResult>&& outcome, http::Responder& answer) {
            if (const auto* limited = std::get_if<Limited>(&outcome)) {
                answer(LimitedAnswer(*limited, true, language));
                return;
            }
            const StartResult& result = std::get<StartResult>(outcome);
            if (const auto* refusal = std::get_if<RunRefusal>(&result)) {
                answer(Refused(RefusalStatus(*refusal), RefusalCode(*refusal),
                               RefusalMessage(*refusal)));
            } else {
                const IssuedStart& start = std::get<IssuedStart>(result);
                answer(Json(201, {{"id", start.RunId},
                                  {"seed", start.Seed},
                                  {"machine", MachineJson(start.Machine)},
                                  {"token", start.Token}}));
            }
        });
}

void RunResource(Site& site, http::Request&& request, http::Responder respond) {
    std::int64_t runId = 0;
    std::string_view rest;
    const std::string path(request.Path());
    if (!SplitRunPath(path, "/api/runs/", runId, rest)) {
        respond(ProblemAnswer(Problem::NotFound, request));
        return;
    }
    if (rest == "segments" && request.Method == "POST") {
        PostSegment(site, std::move(request), std::move(respond), runId);
    } else if ((rest.empty() || rest == "counter") && request.Method == "GET") {
        GetRunFile(site, std::move(request), std::move(respond), runId, rest == "counter");
    } else {
        respond(ProblemAnswer(rest == "segments" || rest.empty() || rest == "counter"
                                  ? Problem::MethodNotAllowed
                                  : Problem::NotFound,
                              request));
    }
}

void GetVerified(Site& site, http::Request&& request, http::Responder respond) {
    const auto paging = Paging(request);
    if (!paging) {
        respond(ProblemAnswer(Problem::BadQuery, true, RequestLanguage(request)));
        return;
    }
    InBackground(site, Work::Read, request, std::move(respond),
                 [&site, paging = *paging](http::Responder& answer) {
                     const std::string key = "api/" + std::to_string(paging.first) + "/" +
                                             std::to_string(paging.second);
                     const auto body = site.Runs->Kept(key, [&site, paging] {
                         const VerifiedPage page = site.Runs->Board(paging.first, paging.second);
                         json entries = json::array();
                         std::int64_t rank = paging.first;
                         for (const RunEntry& entry : page.Entries) {
                             entries.push_back(EntryJson(entry, ++rank));
                         }
                         return json({{"board", "verified"},
                                      {"total", page.Total},
                                      {"offset", paging.first},
                                      {"entries", entries}})
                             .dump();
                     });
                     http::Response response;
                     response.SetBody(body, "application/json");
                     response.Set("Cache-Control", "no-cache");
                     answer(std::move(response));
                 });
}

namespace {

std::string RenderVerifiedPage(Site& site, std::pair<std::int64_t, std::int64_t> paging,
                               Language language) {
    const bool ja = language == Language::Japanese;
    const VerifiedPage page = site.Runs->Board(paging.first, paging.second);
    std::string html = PageHead(ja ? "検証済みランキング" : "Verified ranking", language);
    html += ja ? "<h1>検証済みランキング</h1><p>サーバーが一打ずつ再生して確かめた記録です。"
                 "<a href=\"/play/?ranked=1\">ランキングモードで遊ぶ</a> · "
                 "<a href=\"/\">COIN/PASS の自己申告ランキング</a></p>"
               : "<h1>Verified ranking</h1><p>Every entry was replayed key by key "
                 "by this server. <a href=\"/play/?ranked=1\">Play ranked</a> · "
                 "<a href=\"/\">The self-reported COIN/PASS ranking</a></p>";
    html += "<table class=\"board\"><thead><tr><th>#</th><th>";
    html += ja ? "名前</th><th>COIN</th><th>ゲーム数</th><th>運</th><th>コメント"
               : "Name</th><th>COIN</th><th>Games</th><th>Luck</th><th>Comment";
    html += "</th><th></th></tr></thead><tbody>";
    std::int64_t rank = paging.first;
    for (const RunEntry& entry : page.Entries) {
        const std::string id = std::to_string(entry.Id);
        html += "<tr><td>" + std::to_string(++rank) + "</td><td><a href=\"/runs/" + id + "\">" +
                HtmlEscape(entry.Name) + "</a></td><td>" + std::to_string(entry.Coins) +
                "</td><td>" + std::to_string(entry.Games) + "</td><td>" +
                Percent(entry.Percentile) + "</td><td>" + HtmlEscape(entry.Comment) +
                "</td><td><a href=\"/play/?watch=" + id + "\">" + (ja ? "観る" : "Watch") +
                "</a></td></tr>";
    }
    html += "</tbody></table>";
    if (page.Entries.empty()) {
        html += ja ? "<p>まだ記録がありません。</p>" : "<p>No entries yet.</p>";
    }
    html += ja ? "<p "
                 "class=\"note\">検証済みの記録が示すのは、サーバーが渡した開始から正しい操作で"
                 "実時間より速くなく遊ばれ、同じ賭け方を人の手の間合いで何百回も再生した結果と"
                 "比べて"
                 "ありえる運であることです。人の手で遊ばれたことまでは示しません。</p>"
               : "<p class=\"note\">A verified entry proves legal play from this "
                 "server's start, no faster than real time, and luck that "
                 "hundreds of replays of the same bets at a person's timing make "
                 "plausible. It does not prove that a person's hands played "
                 "it.</p>";
    html += "</main></body></html>\n";
    return html;
}

}  // namespace

void GetVerifiedPage(Site& site, http::Request&& request, http::Responder respond) {
    const Language language = RequestLanguage(request);
    const auto paging = Paging(request);
    if (!paging) {
        respond(ProblemAnswer(Problem::BadQuery, false, language));
        return;
    }
    InBackground(site, Work::Read, request, std::move(respond),
                 [&site, paging = *paging, language](http::Responder& answer) {
                     const std::string key = "page/" + std::string(LanguageTag(language)) + "/" +
                                             std::to_string(paging.first) + "/" +
                                             std::to_string(paging.second);
                     http::Response response;
                     response.SetBody(site.Runs->Kept(key,
                                                      [&site, paging, language] {
                                                          return RenderVerifiedPage(site, paging,
                                                                                    language);
                                                      }),
                                      "text/html; charset=utf-8");
                     response.Set("Cache-Control", "no-cache");
                     answer(std::move(response));
                 });
}

void GetRunPage(Site& site, http::Request&& request, http::Responder respond) {
    std::int64_t runId = 0;
    std::string_view rest;
    const std::string path(request.Path());
    if (!SplitRunPath(path, "/runs/", runId, rest) || !(rest.empty() || rest == "slump.svg")) {
        respond(ProblemAnswer(Problem::NotFound, request));
        return;
    }
    const bool svg = rest == "slump.svg";
    InBackground(
        site, Work::Read, request, std::move(respond),
        [&site, runId, svg, language = RequestLanguage(request)](http::Responder& answer) {
            const std::optional<RunView> view = site.Runs->View(runId);
            if (!view) {
                answer(ProblemAnswer(Problem::NotFound, false, language));
                return;
            }
            http::Response response;
            response.Set("Cache-Control", "no-cache");
            if (svg) {
                response.SetBody(SlumpSvg(view->Slump), "image/svg+xml");
                answer(std::move(response));
                return;
            }
            const bool ja = language == Language::Japanese;
            const replay::Counter& c = view->Counter;
            const std::string id = std::to_string(runId);
            std::string html = PageHead(view->Entry.Name, language);
            html += "<h1>" + HtmlEscape(view->Entry.Name) + "</h1><p>" +
                    HtmlEscape(view->Entry.Comment) + "</p><table class=\"counter\"><tbody>";
            auto row = [&](const char* ja_label, const char* en_label, const std::string& value) {
                html += std::string("<tr><th>") + (ja ? ja_label : en_label) + "</th><td>" + value +
                        "</td></tr>";
            };
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.1f %%", 100 * c.PayoutRate());
            row("COIN", "COIN", std::to_string(view->Entry.Coins));
            row("ゲーム数", "Games", std::to_string(c.Games));
            row("IN", "Coins in", std::to_string(c.CoinsIn));
            row("OUT", "Coins out", std::to_string(c.CoinsOut));
            row("機械割", "Payout rate", rate);
            row("大当り", "Top prizes", std::to_string(c.TopPrizes));
            row("大当り後", "Games since top prize", std::to_string(c.GamesSinceTopPrize));
            row("運", "Luck", Percent(view->Entry.Percentile));
            std::string hits;
            for (const replay::RecentHit& hit : c.RecentHits) {
                hits += std::to_string(hit.Game) + "G:" + std::to_string(hit.Payout) + " ";
            }
            row("最近の当り", "Recent hits", hits);
            html += "</tbody></table><p><img src=\"/runs/" + id + "/slump.svg\" alt=\"" +
                    (ja ? "スランプグラフ" : "Slump graph") +
                    "\" width=\"640\" height=\"240\"></p><p><a href=\"/play/?watch=" + id + "\">" +
                    (ja ? "観る" : "Watch") + "</a> · <a href=\"/api/runs/" + id + "\">" +
                    (ja ? "記録 (JSON)" : "Run file (JSON)") + "</a> · <a href=\"/verified\">" +
                    (ja ? "検証済みランキング" : "Verified ranking") +
                    "</a></p></main></body></html>\n";
            response.SetBody(std::move(html), "text/html; charset=utf-8");
            answer(std::move(response));
        });
}

}  // namespace pokoran::ranking
