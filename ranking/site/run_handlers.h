#pragma once
// Verified play's doors: starts and segments (JSON), a run for the viewer and the lab, and the
// verified board with each run's data counter, as pages and as JSON.

#include <string_view>

#include "ranking/http/http_message.h"
#include "ranking/site/site.h"

namespace pokoran::ranking {

// Segments may be this large as sent, and gzipped ones inflate to at most this much.
inline constexpr std::size_t MaxSegmentBytes = 256 * 1024;
inline constexpr std::size_t MaxInflatedSegmentBytes = 4 << 20;

// POST /api/runs/ID/segments: the one request that takes a large, maybe gzipped, body.
bool TakesSegment(std::string_view method, std::string_view target);

void PostRun(Site& site, http::Request&& request, http::Responder respond);
// /api/runs/ID (GET: the run file), /api/runs/ID/segments (POST), /api/runs/ID/counter (GET).
void RunResource(Site& site, http::Request&& request, http::Responder respond);
void GetVerified(Site& site, http::Request&& request, http::Responder respond);
void GetVerifiedPage(Site& site, http::Request&& request, http::Responder respond);
// /runs/ID (the counter and the slump graph) and /runs/ID/slump.svg.
void GetRunPage(Site& site, http::Request&& request, http::Responder respond);

}  // namespace pokoran::ranking
