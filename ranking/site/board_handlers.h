#pragma once
// The board's page: GET / shows a board (kept rendered, see board_cache.h), POST / takes the
// form and sends the browser back to its entry; the stylesheet and logo beside it.

#include "ranking/http/http_message.h"
#include "ranking/site/site.h"

namespace pokoran::ranking {

void GetBoardPage(Site& site, http::Request&& request, http::Responder respond);
void PostBoardForm(Site& site, http::Request&& request, http::Responder respond);
void GetStyle(Site& site, http::Request&& request, http::Responder respond);
void GetLogo(Site& site, http::Request&& request, http::Responder respond);

}  // namespace pokoran::ranking
