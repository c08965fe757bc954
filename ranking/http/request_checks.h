#pragma once
// What a request says about where it comes from and what it carries.

#include <string_view>

#include "ranking/http/http_message.h"

namespace pokoran::ranking {

// True when the browser says the request comes from a page of another site: Sec-Fetch-Site
// "cross-site" or "same-site", or else an Origin that is not this server's own (the Host it
// was asked for). Requests that say neither, as programs send them, are not refused here.
bool FromAnotherSite(const http::Request& request);

// True when the Content-Type is `type` (parameters such as charset aside).
bool HasMediaType(const http::Request& request, std::string_view type);

// True when the Accept-Encoding allows gzip.
bool AcceptsGzip(const http::Request& request);

}  // namespace pokoran::ranking
