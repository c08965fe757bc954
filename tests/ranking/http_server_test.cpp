// The transport against requests as they arrive on the wire: heads, bodies, lengths, codings
// and methods, deadlines, and the connection limits.
#include <gtest/gtest.h>

#include <thread>

#include "http_client.h"
#include "ranking/http/http_server.h"

namespace pokoran::ranking {
namespace {

using namespace std::chrono_literals;
using testing::FirstStatus;
using testing::HttpClient;

class TransportTest : public ::testing::Test {
  protected:
    void Start(http::Limits limits) {
        limits.Threads = 2;
        server_ = std::make_unique<http::Server>(
            limits,
            [](http::Request&& request, http::Responder respond) {
                http::Response response;
                response.SetBody(request.Method + " " + request.Target + " " +
                                     std::to_string(request.Body.size()),
                                 "text/plain");
                respond(std::move(response));
            },
            [](int status, std::string_view) {
                http::Response response;
                response.Status = status;
                response.SetBody("refused", "text/plain");
                response.Close = true;
                return response;
            });
        std::string error;
        port_ = server_->Bind("127.0.0.1", 0, error);
        ASSERT_GT(port_, 0) << error;
        thread_ = std::thread([this] { server_->Serve(); });
    }
    void TearDown() override {
        if (server_) {
            server_->Stop();
            thread_.join();
        }
    }

    std::unique_ptr<http::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

std::string Chunked(std::size_t bytes) {
    std::string body;
    for (std::size_t sent = 0; sent < bytes; sent += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, bytes - sent);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        body += size + std::string(n, 'a') + "\r\n";
    }
    return body + "0\r\n\r\n";
}

TEST_F(TransportTest, HeadsBodiesLengthsAndCodingsAreCheckedBeforeAnyHandler) {
    Start({});
    const std::string post = "POST /api/entries HTTP/1.1\r\nHost: x\r\n";
    std::string manyFields;
    for (int i = 0; i < 100000; ++i) {
        manyFields += "X-" + std::to_string(i) + ": y\r\n";
    }
    struct Case {
        const char* Why;
        std::string Bytes;
        int Status;
        std::string Answer;  // part of the body when the handler answered
    };
    const Case cases[] = {
        {"a plain request", "GET /?a=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200,
         "GET /?a=1 0"},
        {"a head over 16 KiB",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(17 * 1024, 'a') + "\r\n\r\n", 431,
         ""},
        {"100,000 fields", "GET / HTTP/1.1\r\nHost: x\r\n" + manyFields + "\r\n", 431, ""},
        {"a length over the limit", post + "Content-Length: 5000\r\n\r\n", 413, ""},
        {"a body at the limit",
         post + "Content-Length: 4096\r\nConnection: close\r\n\r\n" + std::string(4096, 'a'), 200,
         "POST /api/entries 4096"},
        {"chunks over the limit", post + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(5000), 413,
         ""},
        {"chunks within it",
         post + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Chunked(3000), 200,
         "POST /api/entries 3000"},
        {"two equal lengths", post + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab", 400, ""},
        {"two different lengths", post + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 400,
         ""},
        {"a list of lengths", post + "Content-Length: 2, 2\r\n\r\nab", 400, ""},
        {"a length and chunks",
         post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(3), 400, ""},
        {"chunks and a length",
         post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" + Chunked(3), 400, ""},
        {"another transfer coding", post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + Chunked(3),
         400, ""},
        {"a compressed body", post + "Content-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", 415,
         ""},
        {"nonsense", "HELLO\r\n\r\n", 400, ""},
        {"a body without a length is no body; what follows is no request",
         post + "\r\n" + std::string(100, 'a') + "\r\n\r\n", 200, "POST /api/entries 0"},
    };
    for (const Case& c : cases) {
        const std::string received = HttpClient(port_).Raw(c.Bytes, 5s);
        EXPECT_EQ(FirstStatus(received), c.Status) << c.Why << ": " << received.substr(0, 200);
        if (!c.Answer.empty()) {
            EXPECT_NE(received.find(c.Answer), std::string::npos) << c.Why;
        } else {
            EXPECT_NE(received.find("Connection: close"), std::string::npos) << c.Why;
        }
    }
    // The bytes after a body-less POST are read as the next request, and refused.
    const std::string followed =
        HttpClient(port_).Raw(post + "\r\n" + std::string(100, 'a') + "\r\n\r\n", 5s);
    EXPECT_NE(followed.find("HTTP/1.1 400"), std::string::npos) << followed;

    // Expect: 100-continue gets its interim answer, then the real one; HEAD gets no body.
    const std::string continued = HttpClient(port_).Raw(
        post + "Content-Length: 3\r\nExpect: 100-continue\r\nConnection: close\r\n\r\nabc", 5s);
    EXPECT_TRUE(continued.starts_with("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200")) << continued;
    const std::string head =
        HttpClient(port_).Raw("HEAD /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 5s);
    EXPECT_EQ(FirstStatus(head), 200);
    EXPECT_NE(head.find("Content-Length: 8\r\n"), std::string::npos) << head;  // "GET /x 0"
    EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;

    // Keep-alive: several requests on one connection, pipelined.
    const std::string two = HttpClient(port_).Raw(
        "GET /1 HTTP/1.1\r\nHost: x\r\n\r\nGET /2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        5s);
    EXPECT_NE(two.find("GET /1 0"), std::string::npos);
    EXPECT_NE(two.find("GET /2 0"), std::string::npos);
}

// How long the server keeps a connection that sends `prefix` at once and then `bytes` one
// every `every`, up to `limit`.
std::chrono::milliseconds HeldFor(int port, const std::string& prefix, const std::string& bytes,
                                  std::chrono::milliseconds every,
                                  std::chrono::milliseconds limit) {
    namespace net = boost::asio;
    net::io_context context;
    net::ip::tcp::socket socket(context);
    socket.connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    const auto start = std::chrono::steady_clock::now();
    net::write(socket, net::buffer(prefix));
    std::size_t sent = 0;
    while (std::chrono::steady_clock::now() - start < limit) {
        if (sent < bytes.size()) {
            boost::system::error_code error;
            net::write(socket, net::buffer(bytes.data() + sent, 1), error);
            if (error) {
                break;
            }
            ++sent;
        }
        std::this_thread::sleep_for(every);
        // Closed by the server: a read sees the end (or the refusal's bytes, then the end).
        socket.non_blocking(true);
        char scratch[1024];
        boost::system::error_code error;
        while (true) {
            socket.read_some(net::buffer(scratch), error);
            if (error) {
                break;
            }
        }
        socket.non_blocking(false);
        if (error && error != net::error::would_block) {
            break;
        }
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

TEST_F(TransportTest, SlowAndIdleConnectionsAreClosedAtTheirDeadlines) {
    http::Limits limits;
    limits.HeadDeadline = 600ms;
    limits.BodyDeadline = 600ms;
    limits.IdleTimeout = 600ms;
    Start(limits);
    // A head dribbled a byte at a time is cut at the head's deadline, however steadily it comes.
    const auto slowHead =
        HeldFor(port_, "", "GET / HTTP/1.1\r\nX: " + std::string(10000, 'a'), 50ms, 5s);
    EXPECT_GE(slowHead, 500ms);
    EXPECT_LT(slowHead, 2500ms);
    // A body dribbled likewise is cut at the body's deadline.
    const auto slowBody =
        HeldFor(port_, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4000\r\n\r\n",
                std::string(4000, 'a'), 50ms, 5s);
    EXPECT_GE(slowBody, 500ms);
    EXPECT_LT(slowBody, 2500ms);
    // A connection that never says anything, and a kept-alive one after its answer.
    EXPECT_LT(HeldFor(port_, "", "", 50ms, 5s), 2500ms);
    EXPECT_LT(HeldFor(port_, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "", 50ms, 5s), 2500ms);
}

TEST_F(TransportTest, ConnectionsAreLimitedOverallAndPerAddress) {
    http::Limits limits;
    limits.MaxConnectionsPerAddress = 3;
    limits.MaxConnections = 5;
    limits.Unlimited = [](std::string_view peer) { return peer == "127.0.0.9"; };
    Start(limits);
    namespace net = boost::asio;
    net::io_context context;
    std::vector<std::unique_ptr<net::ip::tcp::socket>> held;
    const auto open = [&](const char* from) {
        auto socket = std::make_unique<net::ip::tcp::socket>(context);
        socket->open(net::ip::tcp::v4());
        socket->bind({net::ip::make_address(from), 0});
        socket->connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)});
        held.push_back(std::move(socket));
    };
    const auto answered = [&](const char* from) {
        open(from);
        net::write(*held.back(), net::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n")));
        char buffer[512];
        boost::system::error_code error;
        const std::size_t n = held.back()->read_some(net::buffer(buffer), error);
        return !error && std::string(buffer, n).starts_with("HTTP/1.1 200");
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(answered("127.0.0.2")) << i;
    }
    EXPECT_FALSE(answered("127.0.0.2"));  // the fourth from one address
    EXPECT_TRUE(answered("127.0.0.3"));
    EXPECT_TRUE(answered("127.0.0.9"));   // a trusted proxy's are counted only overall
    EXPECT_FALSE(answered("127.0.0.4"));  // the sixth in all
    held.clear();
    // Closed ones are given back, as soon as the server has seen them close.
    bool given = false;
    for (int attempt = 0; attempt < 100 && !given; ++attempt) {
        std::this_thread::sleep_for(100ms);
        given = answered("127.0.0.4");
        held.clear();
    }
    EXPECT_TRUE(given);
}

}  // namespace
}  // namespace pokoran::ranking
