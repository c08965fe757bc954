#pragma once
// The ranking's web front: the page, the form and the JSON API over one Store.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ranking/store.h"

namespace httplib {
class Server;
}

namespace pokoran::ranking {

struct ServerOptions {
    int Threads = 64;                  // keep-alive connections each hold one
    double SubmissionsPerMinute = 10;  // per client address; 0 for no limit
    int SubmissionBurst = 10;
    std::size_t MaxBodyBytes = 4096;
    std::chrono::milliseconds BoardCacheLife{1000};  // how stale another server's writes may look
    std::function<std::int64_t()> NowMs;             // the wall clock unless given
};

class RankingServer {
  public:
    RankingServer(Store& store, ServerOptions options);
    ~RankingServer();

    // Binds; port 0 picks a free one. Returns the port, or -1 when it cannot bind.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); false when it could not.
    bool Serve();
    void Stop();

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<httplib::Server> http_;
};

}  // namespace pokoran::ranking
