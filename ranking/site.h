#pragma once
// What the handlers share: the rankings, the kept pages, the limits, and the ways to run work
// that waits off the connections' threads: reads and writes on pools of their own, so that
// reads never queue behind writes waiting for the disk.

#include <functional>
#include <memory>
#include <string>

#include "ranking/board_cache.h"
#include "ranking/client_address.h"
#include "ranking/http_message.h"
#include "ranking/leaderboard.h"
#include "ranking/play_files.h"
#include "ranking/rate_limit.h"

namespace pokoran::ranking {

struct Site {
    Leaderboard& Board;
    BoardCache& Cache;
    SubmissionLimit& Limit;
    const TrustedProxies& Proxies;
    const PlayFiles& Play;
    std::function<void(std::function<void()>)> RunRead;
    std::function<void(std::function<void()>)> RunWrite;
    std::function<void(const std::string&)> Log;
    std::shared_ptr<const std::string> Logo;   // PNG
    std::shared_ptr<const std::string> Style;  // the page's stylesheet
};

enum class Work { Read, Write };

// Runs `work` with `respond` off the connections' threads; if it throws, logs what and answers
// 500 in the request's form, never with the failure's text.
void InBackground(Site& site, Work kind, const http::Request& request, http::Responder respond,
                  std::function<void(http::Responder&)> work);

}  // namespace pokoran::ranking
