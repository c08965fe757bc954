#pragma once
// The transport: connections, their limits and deadlines, and the bytes of HTTP/1.1, on
// Boost.Beast over Boost.Asio. Every connection is a small object waiting on the network
// (no thread of its own); a request reaches the handler only whole and within its limits, and
// what the transport refuses is answered by the `refusal` given to it, so that the routes
// decide how an error looks.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ranking/http/http_message.h"

namespace pokoran::ranking::http {

struct Limits {
    std::size_t MaxHeadBytes = 16 * 1024;  // request line and fields; more gets 431
    std::size_t MaxBodyBytes = 4096;       // the body as it arrives, whatever its framing: 413
    // From a connection's start (or the first byte of a later request) to the end of the head.
    std::chrono::milliseconds HeadDeadline{10000};
    std::chrono::milliseconds BodyDeadline{10000};   // from the end of the head
    std::chrono::milliseconds IdleTimeout{30000};    // a kept-alive connection waiting
    std::chrono::milliseconds WriteDeadline{30000};  // for one whole answer
    std::size_t MaxConnections = 10000;
    std::size_t MaxConnectionsPerAddress = 100;
    int ListenBacklog = 4096;  // the kernel caps it at net.core.somaxconn
    int Threads = 2;           // threads running the connections
    // Requests that may send a larger body, and send it gzipped (Content-Encoding: gzip,
    // passed to the handler as it came): a segment of play. Everything else keeps
    // MaxBodyBytes and no coding at all.
    std::function<bool(std::string_view method, std::string_view target)> LargeBody;
    std::size_t MaxLargeBodyBytes = 256 * 1024;
    // Peers the per-address limit does not count (trusted proxies carry many clients).
    std::function<bool(std::string_view peer)> Unlimited;
};

// The answer for a request the transport refuses before any handler sees it: 400 (malformed,
// conflicting lengths), 413, 415 (a coded body), 431. `target` is empty when the request line
// was not read.
using Refusal = std::function<Response(int status, std::string_view target)>;

class Server {
  public:
    Server(Limits limits, Handler handler, Refusal refusal);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds; port 0 picks a free one. Returns the port, or -1 (with the reason in `error`).
    int Bind(const std::string& host, int port, std::string& error);
    // Serves on Limits::Threads threads, this one among them, until Stop().
    void Serve();
    // From any thread, a signal handler's thread included.
    void Stop();
    std::size_t OpenConnections() const;

    struct Shared;  // what the connections share with the server; outlives them all

  private:
    std::unique_ptr<Shared> shared_;
};

}  // namespace pokoran::ranking::http
