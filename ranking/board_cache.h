#pragma once
// Board pages and API answers kept rendered, keyed by their normalised request. A kept answer
// stays right until a change reaches the places it shows (a new entry far below the first page
// leaves that page as it is); the first request to find it out of date has its successor
// rendered, and readers are served the kept one meanwhile, so that a crowd of readers never
// queues behind a render.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "ranking/boards.h"
#include "ranking/page.h"

namespace pokoran::ranking {

// What a kept answer depends on.
struct CacheScope {
    std::string Board;  // "YYYY-MM" or AllTime
    // Changes at places below this reach it; the largest value for answers that show the
    // board's total.
    std::int64_t End = std::numeric_limits<std::int64_t>::max();
    bool ShowsMonths = false;  // the list of months, which changes when one gains its first entry
};

class BoardCache {
  public:
    BoardCache(const Boards& boards, std::size_t maxBytes);

    struct Found {
        std::optional<RenderedPage> Page;
        bool Current = false;  // still right
        bool Mine = false;     // this request is to render its successor
    };
    // The kept answer for `key`. When it is missing or no longer right, the first request to
    // ask is told to render it (Mine); the others get the old one while that happens.
    Found Find(const std::string& key, const CacheScope& scope);
    // Keeps a rendered answer; `stamp` is when its board was read; `settled` false keeps it only
    // until its board changes again.
    void Keep(const std::string& key, const CacheScope& scope, RenderedPage page, BoardStamp stamp,
              bool settled);
    // A render that failed: the next request tries again.
    void Abandon(const std::string& key);

  private:
    struct Kept {
        RenderedPage Page;
        CacheScope Scope;
        BoardStamp Stamp = 0;
        bool Settled = true;
        bool Rendering = false;
        std::list<std::string>::iterator Use;
    };
    bool Current(const Kept& kept) const;
    std::size_t Bytes(const Kept& kept) const;

    const Boards& boards_;
    const std::size_t maxBytes_;
    std::mutex mutex_;
    std::unordered_map<std::string, Kept> kept_;
    std::list<std::string> uses_;  // most recent first
    std::size_t bytes_ = 0;
};

}  // namespace pokoran::ranking
