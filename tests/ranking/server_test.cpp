#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "machine/pass_number.h"
#include "ranking/server.h"
#include "store_fixture.h"

namespace pokoran::ranking {
namespace {

using nlohmann::json;

class ServerTest : public ::testing::Test {
  protected:
    void Start(ServerOptions options) {
        options.NowMs = [] { return std::int64_t{1797364800000}; };  // 2026-12-15 20:00 UTC
        server_ = std::make_unique<RankingServer>(*store_, options);
        const int port = server_->Bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        thread_ = std::thread([this] { server_->Serve(); });
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    }
    void TearDown() override {
        if (server_) {
            server_->Stop();
            thread_.join();
        }
    }

    httplib::Result PostForm(const std::string& name, std::int32_t coins, std::int32_t pass,
                             const std::string& comment = "") {
        return client_->Post("/", httplib::Params{{"name", name},
                                                  {"coins", std::to_string(coins)},
                                                  {"pass", std::to_string(pass)},
                                                  {"comment", comment}});
    }
    httplib::Result PostJson(const json& body) {
        return client_->Post("/api/entries", body.dump(), "application/json");
    }

    testing::EmptyDatabase database_{"sqlite"};
    std::unique_ptr<Store> store_ = database_.Open();
    std::unique_ptr<RankingServer> server_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServerTest, FormRedirectsToTheHighlightedEntryOrKeepsTheTypedValuesWithTheFault) {
    Start({});
    ASSERT_EQ(client_->Get("/")->status, 200);  // a cached empty board must not linger

    const auto added = PostForm("太郎", 101, PassNumber(101), "はじめて");
    ASSERT_TRUE(added);
    ASSERT_EQ(added->status, 303);
    const std::string location = added->get_header_value("Location");
    EXPECT_NE(location.find("result=added"), std::string::npos) << location;
    const auto board = client_->Get(location.substr(0, location.find('#')));
    ASSERT_EQ(board->status, 200);
    EXPECT_NE(board->body.find("class=\"mine\"><td class=\"n\">1</td><td>太郎</td>"),
              std::string::npos);
    EXPECT_NE(board->body.find("登録しました"), std::string::npos);
    EXPECT_NE(client_->Get("/")->body.find("太郎"), std::string::npos);

    const auto lower = PostForm("太郎", 7, PassNumber(7));
    EXPECT_NE(lower->get_header_value("Location").find("result=kept"), std::string::npos);

    const auto wrong = PostForm("花子\"><b>", 55, PassNumber(55) + 1, "ね");
    ASSERT_EQ(wrong->status, 400);
    EXPECT_NE(wrong->body.find("PASSがCOINと合いません"), std::string::npos);
    EXPECT_NE(wrong->body.find("value=\"花子&quot;&gt;&lt;b&gt;\""), std::string::npos);
    EXPECT_NE(wrong->body.find("value=\"55\""), std::string::npos);
    EXPECT_NE(wrong->body.find("value=\"" + std::to_string(PassNumber(55) + 1) + "\""),
              std::string::npos);

    ASSERT_EQ(PostForm("<script>", 3, PassNumber(3), "<i>")->status, 303);
    const std::string page = client_->Get("/")->body;
    EXPECT_NE(page.find("<td>&lt;script&gt;</td>"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
}

TEST_F(ServerTest, JsonApiEntersRanksAndFindsPlayers) {
    Start({});
    const auto first = PostJson({{"name", "ぽこ"}, {"coins", 500}, {"pass", PassNumber(500)}});
    ASSERT_EQ(first->status, 201);
    EXPECT_EQ(json::parse(first->body)["rank"], 1);
    const auto second = PostJson({{"name", "らん"},
                                  {"coins", "900"},
                                  {"pass", std::to_string(PassNumber(900))},
                                  {"comment", "よし"}});
    ASSERT_EQ(second->status, 201);
    const auto kept = PostJson({{"name", "らん"}, {"coins", 900}, {"pass", PassNumber(900)}});
    EXPECT_EQ(kept->status, 200);
    EXPECT_EQ(json::parse(kept->body)["result"], "kept");

    const json board = json::parse(client_->Get("/api/ranking?month=2026-12&limit=1")->body);
    EXPECT_EQ(board["total"], 2);
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["name"], "らん");
    EXPECT_EQ(board["entries"][0]["comment"], "よし");
    EXPECT_EQ(json::parse(client_->Get("/api/ranking?month=all")->body)["total"], 2);

    const auto player = client_->Get("/api/players/%E3%81%BD%E3%81%93");  // ぽこ
    ASSERT_EQ(player->status, 200);
    EXPECT_EQ(json::parse(player->body)["rank"], 2);

    struct Case {
        std::string Path;
        int Status;
    };
    const Case failures[] = {
        {"/api/players/nobody", 404},    {"/api/ranking?month=2026-13", 400},
        {"/api/ranking?limit=101", 400}, {"/api/ranking?offset=-1", 400},
        {"/api/nothing", 404},
    };
    for (const Case& c : failures) {
        const auto answer = client_->Get(c.Path);
        EXPECT_EQ(answer->status, c.Status) << c.Path;
        EXPECT_TRUE(json::parse(answer->body).contains("error")) << c.Path;
    }
    for (const std::string& body :
         {std::string("{not json"), std::string("[1]"), std::string(R"({"name":"a"})"),
          std::string(R"({"name":"a","coins":1.5,"pass":0})"),
          json{{"name", "a"}, {"coins", 5}, {"pass", PassNumber(5) + 1}}.dump()}) {
        const auto answer = client_->Post("/api/entries", body, "application/json");
        EXPECT_EQ(answer->status, 400) << body;
        EXPECT_TRUE(json::parse(answer->body).contains("error")) << body;
    }
}

TEST_F(ServerTest, BodiesAreBoundedAndSubmissionsRateLimitedPerAddress) {
    ServerOptions options;
    options.SubmissionsPerMinute = 2;
    options.SubmissionBurst = 2;
    Start(options);
    const auto large = client_->Post("/api/entries", std::string(5000, ' '), "application/json");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_TRUE(json::parse(large->body).contains("error"));

    EXPECT_EQ(PostJson({{"name", "a"}, {"coins", 1}, {"pass", PassNumber(1)}})->status, 201);
    EXPECT_EQ(PostForm("b", 2, PassNumber(2))->status, 303);
    const auto limited = PostForm("c", 3, PassNumber(3));
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(limited->get_header_value("Retry-After"), "30");
    const auto limitedApi = PostJson({{"name", "c"}, {"coins", 3}, {"pass", PassNumber(3)}});
    EXPECT_EQ(limitedApi->status, 429);
    EXPECT_TRUE(json::parse(limitedApi->body).contains("error"));
    EXPECT_EQ(client_->Get("/")->status, 200);  // reading is not limited
}

TEST_F(ServerTest, FailuresInsideAnswer500WithoutTheirText) {
    Start({});
    {
        const auto raw = OpenSqlDatabase(database_.Address());
        const auto tx = raw->Begin();
        tx->Run("DROP TABLE entries");
        tx->Commit();
    }
    for (const char* path : {"/api/ranking", "/api/players/x", "/?month=2026-11"}) {
        const auto answer = client_->Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 500) << path;
        EXPECT_EQ(answer->body.find("entries"), std::string::npos) << answer->body;
        EXPECT_EQ(answer->body.find("sqlite"), std::string::npos) << answer->body;
    }
}

}  // namespace
}  // namespace pokoran::ranking
