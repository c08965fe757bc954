#pragma once
// The JSON API: a board, a player's entry, and submissions, which take only application/json
// from our own page or from programs, never a form of another site.

#include "ranking/http/http_message.h"
#include "ranking/site/site.h"

namespace pokoran::ranking {

void GetRanking(Site& site, http::Request&& request, http::Responder respond);
void GetPlayer(Site& site, http::Request&& request, http::Responder respond);
void PostEntry(Site& site, http::Request&& request, http::Responder respond);

}  // namespace pokoran::ranking
