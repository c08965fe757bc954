// Verified play over HTTP: starts, segments replayed by the server, names owned by runs, the
// luck check, the board and the counter; and the attacks on it, each with its answer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "http_client.h"
#include "ranking/core/gzip.h"
#include "ranking/site/server.h"
#include "ranking/store/run_store.h"
#include "replay/replay_run.h"
#include "store_fixture.h"
#include "support/played_script.h"

namespace pokoran::ranking {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::HttpClient;

// POKORAN_RUN_SEED picks the starts' seeds (to look at other runs); fixed otherwise.
std::uint32_t SeedsFrom() {
    const char* given = std::getenv("POKORAN_RUN_SEED");
    return given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10))
                            : 20261217;
}

class RunsTest : public ::testing::TestWithParam<std::string> {
  protected:
    void Start(double realTimeFactor = 0) {
        ServerOptions options;
        options.Limits.Threads = 2;
        options.SubmissionsPerMinute = 0;
        options.RealTimeFactor = realTimeFactor;
        options.LuckReplays = 40;
        options.Seeds = [this] { return seeds_++; };
        leaderboard_ = std::make_unique<Leaderboard>(
            *store_,
            LeaderboardOptions{[this] { return now_.load(); }, std::chrono::milliseconds(20), {}});
        leaderboard_->Start();
        server_ = std::make_unique<RankingServer>(*leaderboard_, options);
        std::string error;
        const int port = server_->Bind("127.0.0.1", 0, error);
        ASSERT_GT(port, 0) << error;
        thread_ = std::thread([this] { server_->Serve(); });
        client_ = std::make_unique<HttpClient>(port);
    }
    void TearDown() override {
        if (server_) {
            server_->Stop();
            thread_.join();
        }
    }

    json Open(const json& body = json::object(), int status = 201) {
        const Answer answer = client_->Post("/api/runs", body.dump(), "application/json");
        EXPECT_EQ(answer.Status, status) << answer.Body;
        return json::parse(answer.Body, nullptr, false);
    }
    static replay::SegmentStart StartOf(const json& start) {
        replay::SegmentStart segment{start["seed"].get<std::uint32_t>(), std::nullopt};
        if (start["machine"][0].get<int>() > CoinFloor || start.contains("continued")) {
            segment.Machine = StoredMachine{start["machine"][0], start["machine"][1],
                                            start["machine"][2], 0, false};
        }
        return segment;
    }
    static std::string Played(const replay::SegmentStart& start, int games, int cheatEvery = 0) {
        pokoran::testing::PlayStyle style;
        style.Games = games;
        style.CheatEvery = cheatEvery;
        return pokoran::testing::PlayedScript(start, style);
    }
    Answer Send(const json& start, const std::string& name, const std::string& script,
                const std::string& token = {}) {
        const json body = {{"token", token.empty() ? start["token"].get<std::string>() : token},
                           {"name", name},
                           {"comment", "verified"},
                           {"script", script}};
        return client_->Post("/api/runs/" + std::to_string(start["id"].get<int>()) + "/segments",
                             body.dump(), "application/json");
    }

    std::atomic<std::int64_t> now_{1797364800000};  // 2026-12-15
    std::atomic<std::uint32_t> seeds_{SeedsFrom()};
    testing::EmptyDatabase database_{GetParam()};
    std::unique_ptr<Store> store_ = database_.Open();
    std::unique_ptr<Leaderboard> leaderboard_;
    std::unique_ptr<RankingServer> server_;
    std::thread thread_;
    std::unique_ptr<HttpClient> client_;
};

// A new machine plays to the password screen; the service's COIN is the lab's, and the run
// goes on from where the segment ended.
TEST_P(RunsTest, AnHonestSegmentIsVerifiedRankedAndContinued) {
    Start();
    const json start = Open();
    ASSERT_EQ(start["machine"][0], 50);
    ASSERT_EQ(start["token"].get<std::string>().size(), 64u);
    const std::string script = Played(StartOf(start), 6);
    std::string warnings;
    replay::ReplayScript parsed = replay::ParseReplayScript(script);
    const replay::ReplayResult lab = replay::RunReplay(parsed, replay::ReplayOptions{}, warnings);
    ASSERT_TRUE(lab.PasswordCoins);

    const Answer accepted = Send(start, "ぽこ", script);
    ASSERT_EQ(accepted.Status, 201) << accepted.Body;
    const json verdict = json::parse(accepted.Body);
    EXPECT_EQ(verdict["coins"], *lab.PasswordCoins);
    EXPECT_EQ(verdict["end"][0], lab.Final.Coins);
    server_->WaitForChecks();

    const json board = json::parse(client_->Get("/api/verified").Body);
    ASSERT_EQ(board["total"], 1) << board;
    EXPECT_EQ(board["entries"][0]["name"], "ぽこ");
    EXPECT_EQ(board["entries"][0]["coins"], *lab.PasswordCoins);
    EXPECT_TRUE(board["entries"][0]["percentile"].is_number());
    const json run = json::parse(client_->Get("/api/runs/1").Body);
    EXPECT_EQ(run["segments"][0]["script"], script);
    const json counter = json::parse(client_->Get("/api/runs/1/counter").Body);
    EXPECT_EQ(counter["games"], 6);
    EXPECT_EQ(counter["coins_in"], 30);
    EXPECT_EQ(client_->Get("/runs/1/slump.svg").Field("content-type"), "image/svg+xml");
    const Answer page = client_->Get("/verified");
    EXPECT_NE(page.Body.find("/play/?watch=1"), std::string::npos);

    json next = Open({{"token", verdict["head"]}});
    EXPECT_EQ(next["id"], 1);
    EXPECT_EQ(next["machine"], verdict["end"]);
    next["continued"] = true;
    const Answer second = Send(next, "ぽこ", Played(StartOf(next), 3));
    EXPECT_EQ(second.Status, 201) << second.Body;
}

TEST_P(RunsTest, AttacksFailEachWithItsAnswer) {
    Start(1);
    const json start = Open();
    const json rival = Open();
    const std::string honest = Played(StartOf(start), 4);
    const std::string rivalScript = Played(StartOf(rival), 3);
    // Sent at once: played faster than the game runs.
    Answer answer = Send(start, "Poko", honest);
    EXPECT_EQ(answer.Status, 422);
    EXPECT_EQ(json::parse(answer.Body)["code"], "faster_than_play");
    now_ += 600'000;  // ten minutes later: both had time to play

    struct Case {
        const char* What;
        std::function<Answer()> Send;
        int Status;
        const char* Code;
    };
    json accepted;
    const Case cases[] = {
        {"a start the client made",
         [&] { return Send(start, "Poko", "seed 12345\n" + honest.substr(honest.find('\n') + 1)); },
         422, "start_mismatch"},
        {"no password screen", [&] { return Send(start, "Poko", "ticks 100\n"); }, 422,
         "no_password_screen"},
        {"a token of no start", [&] { return Send(start, "Poko", honest, std::string(64, 'a')); },
         403, "bad_token"},
        {"an honest segment",
         [&] {
             Answer a = Send(start, "Poko", honest);
             accepted = json::parse(a.Body, nullptr, false);
             return a;
         },
         201, nullptr},
        {"the same segment twice", [&] { return Send(start, "Poko", honest); }, 409, "token_spent"},
        {"keys edited after it was accepted",
         [&] { return Send(start, "Poko", honest + "key 99999 space\n"); }, 409, "token_spent"},
        {"a name another run holds", [&] { return Send(rival, "ｐｏｋｏ", rivalScript); }, 409,
         "name_taken"},
        {"a second segment from one head",
         [&] {
             Open({{"token", accepted["head"]}});
             return client_->Post("/api/runs", json({{"token", accepted["head"]}}).dump(),
                                  "application/json");
         },
         409, "head_spent"},
        {"a segment over the size limit",
         [&] { return Send(rival, "らん", std::string(300 * 1024, '#')); }, 413, nullptr},
        {"a gzip bomb",
         [&] {
             const std::string body = json({{"token", rival["token"]},
                                            {"name", "らん"},
                                            {"script", std::string(8 << 20, ' ')}})
                                          .dump();
             return client_->Post("/api/runs/2/segments", Gzip(body), "application/json",
                                  {{"Content-Encoding", "gzip"}});
         },
         413, "segment_too_large"},
        {"gzip anywhere else",
         [&] {
             return client_->Post("/api/runs", Gzip("{}"), "application/json",
                                  {{"Content-Encoding", "gzip"}});
         },
         415, nullptr},
        {"a gzipped honest segment under another name",
         [&] {
             const std::string body =
                 json({{"token", rival["token"]}, {"name", "らん"}, {"script", rivalScript}})
                     .dump();
             return client_->Post("/api/runs/2/segments", Gzip(body), "application/json",
                                  {{"Content-Encoding", "gzip"}});
         },
         201, nullptr},
    };
    for (const Case& c : cases) {
        const Answer a = c.Send();
        EXPECT_EQ(a.Status, c.Status) << c.What << ": " << a.Body;
        if (c.Code != nullptr) {
            EXPECT_EQ(json::parse(a.Body, nullptr, false).value("code", ""), c.Code)
                << c.What << ": " << a.Body;
        }
    }
}

// A run whose every game started on the best of six ticks is beyond every honest replay: held
// for a moderator, not shown.
TEST_P(RunsTest, PlayThatChoseItsStartTicksIsHeld) {
    Start();
    // Enough coins that neither play runs dry: a continued run's start.
    const json first = Open();
    const replay::SegmentStart begin = StartOf(first);
    const Answer opened = Send(first, "ぽこ", Played(begin, 1));
    ASSERT_EQ(opened.Status, 201) << opened.Body;
    const json next = Open({{"token", json::parse(opened.Body)["head"]}});
    json cheatStart = next;
    cheatStart["continued"] = true;
    const std::string cheat = Played(StartOf(cheatStart), 150, 1);
    const Answer sent = Send(next, "ぽこ", cheat);
    ASSERT_EQ(sent.Status, 201) << sent.Body;
    server_->WaitForChecks();
    const json board = json::parse(client_->Get("/api/verified").Body);
    EXPECT_EQ(board["total"], 0) << board;
    EXPECT_EQ(client_->Get("/api/runs/1").Status, 404);

    // What `pokoran-ranking list --held` and `approve` do.
    RunStore runs(store_->Database());
    const std::vector<RunEntry> held = runs.WithStatus(RunStatus::Held);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].Id, 1);
    EXPECT_TRUE(runs.SetStatus(1, RunStatus::Shown, now_));
    EXPECT_FALSE(runs.SetStatus(1, RunStatus::Shown, now_));  // no longer held
    now_ += 1001;  // another process's change reaches the kept board within a second
    EXPECT_EQ(json::parse(client_->Get("/api/verified").Body)["total"], 1);
    EXPECT_TRUE(runs.SetStatus(1, RunStatus::Removed, now_));
    now_ += 1001;
    EXPECT_EQ(json::parse(client_->Get("/api/verified").Body)["total"], 0);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, RunsTest, ::testing::Values("sqlite"));
INSTANTIATE_TEST_SUITE_P(Postgres, RunsTest, ::testing::Values("postgres"));

}  // namespace
}  // namespace pokoran::ranking
