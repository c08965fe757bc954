#include "ranking/server.h"

#include <httplib.h>

#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "ranking/logo.h"
#include "ranking/page.h"
#include "ranking/rate_limit.h"

namespace pokoran::ranking {
namespace {

using nlohmann::json;

constexpr const char* HtmlType = "text/html; charset=utf-8";
constexpr const char* JsonType = "application/json";

std::int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool IsApi(const httplib::Request& request) {
    return request.path.starts_with("/api/");
}

std::string StatusMessage(int status) {
    switch (status) {
        case 400:
            return "リクエストが正しくありません。";
        case 404:
            return "見つかりません。";
        case 405:
            return "この方法では使えません。";
        case 413:
            return "送られたデータが大きすぎます。";
        case 429:
            return "送信が多すぎます。しばらく待ってからもう一度どうぞ。";
        default:
            return "サーバーで問題が起きました。";
    }
}

std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void SendError(const httplib::Request& request, httplib::Response& response, int status,
               const std::string& message) {
    response.status = status;
    if (IsApi(request)) {
        response.set_content(Dump(json{{"error", message}}), JsonType);
    } else {
        response.set_content(RenderMessagePage(message), HtmlType);
    }
}

json EntryJson(const Entry& entry) {
    return json{{"id", entry.Id},
                {"rank", entry.Rank},
                {"name", entry.Name},
                {"coins", entry.Coins},
                {"comment", entry.Comment},
                {"month", entry.Month},
                {"date", DateTimeOf(entry.CreatedMs)},
                {"created_ms", entry.CreatedMs}};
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

std::string OutcomeNotice(std::string_view result) {
    if (result == "added") {
        return "登録しました。";
    }
    if (result == "improved") {
        return "記録を更新しました。";
    }
    if (result == "kept") {
        return "この名前には今月すでに同じか多いCOINの記録があるので、変わりません。";
    }
    return "";
}

// A JSON number or string as the text a form would carry; none for other kinds.
std::optional<std::string> FieldText(const json& body, const char* key, bool required) {
    const auto place = body.find(key);
    if (place == body.end() || place->is_null()) {
        return required ? std::nullopt : std::optional<std::string>("");
    }
    if (place->is_string()) {
        return place->get<std::string>();
    }
    if (place->is_number_integer()) {
        return place->dump();
    }
    return std::nullopt;
}

std::optional<std::int64_t> Count(const httplib::Request& request, const char* key,
                                  std::int64_t fallback) {
    if (!request.has_param(key)) {
        return fallback;
    }
    const std::optional<std::int32_t> value = ParseInt32(request.get_param_value(key));
    if (!value || *value < 0) {
        return std::nullopt;
    }
    return *value;
}

}  // namespace

struct RankingServer::State {
    State(Store& store, ServerOptions options)
        : Records(store),
          Options(std::move(options)),
          Limiter(Options.SubmissionsPerMinute, Options.SubmissionBurst),
          Logo(LogoPng()) {
        if (!Options.NowMs) {
            Options.NowMs = WallClockMs;
        }
    }

    // The board a request asks for, or none when the month is not one.
    std::optional<std::string> Month(const httplib::Request& request) const {
        if (!request.has_param("month")) {
            return MonthOf(Options.NowMs());
        }
        std::string month = request.get_param_value("month");
        if (month != AllTime && !IsMonth(month)) {
            return std::nullopt;
        }
        return month;
    }

    // False, with the answer made, when the client has used its submissions.
    bool Admit(const httplib::Request& request, httplib::Response& response) {
        if (Options.SubmissionsPerMinute <= 0) {
            return true;
        }
        const std::optional<int> wait =
            Limiter.Take(request.remote_addr, RateLimiter::Clock::now());
        if (!wait) {
            return true;
        }
        response.set_header("Retry-After", std::to_string(*wait));
        SendError(request, response, 429,
                  "送信が多すぎます。" + std::to_string(*wait) + "秒後にもう一度どうぞ。");
        return false;
    }

    PageView View(const std::string& month, std::int64_t offset) {
        PageView view;
        view.Month = month;
        view.CurrentMonth = MonthOf(Options.NowMs());
        view.Months = Records.Months();
        view.Board = Records.Board(month, offset, PageSize);
        view.Offset = offset;
        return view;
    }

    // The plain board pages, the ones loaded most, are kept rendered until a write here or
    // until they age (another server may have written). An aged page is still served while one
    // thread renders its successor, so that a crowd of readers does not queue on the database.
    std::string CachedPage(const std::string& month, std::int64_t offset) {
        const std::string key = month + "/" + std::to_string(offset);
        const auto now = std::chrono::steady_clock::now();
        const std::string currentMonth = MonthOf(Options.NowMs());
        {
            const std::lock_guard lock(CacheMutex);
            const auto place = Cache.find(key);
            if (place != Cache.end() && place->second.CurrentMonth == currentMonth) {
                Cached& cached = place->second;
                if (now - cached.Made < Options.BoardCacheLife || cached.Refreshing) {
                    return cached.Html;
                }
                cached.Refreshing = true;
            }
        }
        // One thread renders at a time; those that waited for it find its page.
        const std::lock_guard rendering(RenderMutex);
        std::uint64_t generation = 0;
        {
            const std::lock_guard lock(CacheMutex);
            generation = Generation;
            const auto place = Cache.find(key);
            if (place != Cache.end() && place->second.CurrentMonth == currentMonth &&
                place->second.Made >= now) {
                return place->second.Html;
            }
        }
        std::string html;
        try {
            html = RenderPage(View(month, offset));
        } catch (...) {
            const std::lock_guard lock(CacheMutex);
            Cache.erase(key);
            throw;
        }
        const std::lock_guard lock(CacheMutex);
        if (generation == Generation) {  // a write meanwhile makes this one stale already
            if (Cache.size() > 1000) {
                Cache.clear();
            }
            Cache[key] = Cached{html, currentMonth, std::chrono::steady_clock::now(), false};
        }
        return html;
    }

    void Invalidate() {
        const std::lock_guard lock(CacheMutex);
        ++Generation;
        Cache.clear();
    }

    void GetPage(const httplib::Request& request, httplib::Response& response) {
        const std::optional<std::string> month = Month(request);
        const std::optional<std::int64_t> offset = Count(request, "offset", 0);
        if (!month || !offset) {
            SendError(request, response, 400, StatusMessage(400));
            return;
        }
        if (!request.has_param("entry") && !request.has_param("result")) {
            response.set_content(CachedPage(*month, *offset), HtmlType);
            return;
        }
        PageView view = View(*month, *offset);
        if (const std::optional<std::int32_t> entry =
                ParseInt32(request.get_param_value("entry"))) {
            view.Highlight = *entry;
        }
        view.Notice = OutcomeNotice(request.get_param_value("result"));
        response.set_content(RenderPage(view), HtmlType);
    }

    void PostPage(const httplib::Request& request, httplib::Response& response) {
        if (!Admit(request, response)) {
            return;
        }
        Form typed{request.get_param_value("name"), request.get_param_value("coins"),
                   request.get_param_value("pass"), request.get_param_value("comment")};
        const auto checked = CheckForm(typed);
        if (const std::string* error = std::get_if<std::string>(&checked)) {
            PageView view = View(MonthOf(Options.NowMs()), 0);
            view.Error = *error;
            view.Typed = std::move(typed);
            response.status = 400;
            response.set_content(RenderPage(view), HtmlType);
            return;
        }
        const SubmitResult result = Records.Submit(std::get<Submission>(checked), Options.NowMs());
        Invalidate();
        const std::int64_t offset = result.Position / PageSize * PageSize;
        response.set_redirect("/?month=" + result.Current.Month +
                                  (offset > 0 ? "&offset=" + std::to_string(offset) : "") +
                                  "&entry=" + std::to_string(result.Current.Id) +
                                  "&result=" + OutcomeName(result.Result) + "#entry-" +
                                  std::to_string(result.Current.Id),
                              303);
    }

    void PostEntry(const httplib::Request& request, httplib::Response& response) {
        if (!Admit(request, response)) {
            return;
        }
        const json body = json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            SendError(request, response, 400, "本文は JSON のオブジェクトにしてください。");
            return;
        }
        const std::optional<std::string> name = FieldText(body, "name", true);
        const std::optional<std::string> coins = FieldText(body, "coins", true);
        const std::optional<std::string> pass = FieldText(body, "pass", true);
        const std::optional<std::string> comment = FieldText(body, "comment", false);
        if (!name || !coins || !pass || !comment) {
            SendError(request, response, 400,
                      "name, coins, pass（と任意の comment）を送ってください。");
            return;
        }
        const auto checked = CheckForm(Form{*name, *coins, *pass, *comment});
        if (const std::string* error = std::get_if<std::string>(&checked)) {
            SendError(request, response, 400, *error);
            return;
        }
        const SubmitResult result = Records.Submit(std::get<Submission>(checked), Options.NowMs());
        Invalidate();
        response.status = result.Result == Outcome::Kept ? 200 : 201;
        response.set_content(Dump(json{{"result", OutcomeName(result.Result)},
                                       {"rank", result.Current.Rank},
                                       {"entry", EntryJson(result.Current)}}),
                             JsonType);
    }

    void GetRanking(const httplib::Request& request, httplib::Response& response) {
        const std::optional<std::string> month = Month(request);
        const std::optional<std::int64_t> offset = Count(request, "offset", 0);
        const std::optional<std::int64_t> limit = Count(request, "limit", PageSize);
        if (!month || !offset || !limit || *limit < 1 || *limit > PageSize) {
            SendError(request, response, 400,
                      "month は YYYY-MM か all、offset は 0 以上、limit は 1 から 100 です。");
            return;
        }
        const BoardPage page = Records.Board(*month, *offset, *limit);
        json entries = json::array();
        for (const Entry& entry : page.Entries) {
            entries.push_back(EntryJson(entry));
        }
        response.set_content(Dump(json{{"month", *month},
                                       {"offset", *offset},
                                       {"limit", *limit},
                                       {"total", page.Total},
                                       {"entries", entries}}),
                             JsonType);
    }

    void GetPlayer(const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        const std::optional<std::string> month = Month(request);
        if (!month || !PrintableLength(name)) {
            SendError(request, response, 400, StatusMessage(400));
            return;
        }
        const std::optional<Entry> entry = Records.Player(name, *month);
        if (!entry) {
            SendError(request, response, 404, "この名前の記録はありません。");
            return;
        }
        response.set_content(Dump(EntryJson(*entry)), JsonType);
    }

    struct Cached {
        std::string Html;
        std::string CurrentMonth;
        std::chrono::steady_clock::time_point Made;
        bool Refreshing = false;
    };

    ranking::Store& Records;
    ServerOptions Options;
    RateLimiter Limiter;
    std::string Logo;
    std::mutex CacheMutex;
    std::mutex RenderMutex;
    std::map<std::string, Cached> Cache;
    std::uint64_t Generation = 0;  // counts writes; guarded by CacheMutex
};

RankingServer::RankingServer(Store& store, ServerOptions options)
    : state_(std::make_unique<State>(store, std::move(options))),
      http_(std::make_unique<httplib::Server>()) {
    State& state = *state_;
    httplib::Server& http = *http_;
    const int threads = state.Options.Threads;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_payload_max_length(state.Options.MaxBodyBytes);
    http.set_tcp_nodelay(true);  // headers and body go out in two writes
    http.set_keep_alive_max_count(100000);
    http.set_read_timeout(5);
    http.set_write_timeout(5);

    http.Get("/",
             [&state](const httplib::Request& q, httplib::Response& r) { state.GetPage(q, r); });
    http.Post("/",
              [&state](const httplib::Request& q, httplib::Response& r) { state.PostPage(q, r); });
    http.Get("/logo.png", [&state](const httplib::Request&, httplib::Response& r) {
        r.set_header("Cache-Control", "max-age=86400");
        r.set_content(state.Logo, "image/png");
    });
    http.Get("/api/ranking",
             [&state](const httplib::Request& q, httplib::Response& r) { state.GetRanking(q, r); });
    http.Post("/api/entries",
              [&state](const httplib::Request& q, httplib::Response& r) { state.PostEntry(q, r); });
    http.Get("/api/players/(.+)",
             [&state](const httplib::Request& q, httplib::Response& r) { state.GetPlayer(q, r); });

    // Errors the library finds (no route, a body too large) get our page or JSON; those
    // the handlers answered keep their own text.
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& q, httplib::Response& r) {
            if (!r.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            SendError(q, r, r.status, StatusMessage(r.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    // What went wrong inside goes to the log, never to the client.
    http.set_exception_handler(
        [](const httplib::Request& q, httplib::Response& r, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::cerr << "pokoran-ranking: " << q.method << " " << q.path << ": " << e.what()
                          << std::endl;
            } catch (...) {
                std::cerr << "pokoran-ranking: " << q.method << " " << q.path << ": failed"
                          << std::endl;
            }
            r.headers.clear();
            SendError(q, r, 500, StatusMessage(500));
        });
}

RankingServer::~RankingServer() = default;

int RankingServer::Bind(const std::string& host, int port) {
    if (port == 0) {
        return http_->bind_to_any_port(host);
    }
    return http_->bind_to_port(host, port) ? port : -1;
}

bool RankingServer::Serve() {
    return http_->listen_after_bind();
}

void RankingServer::Stop() {
    http_->stop();
}

}  // namespace pokoran::ranking
