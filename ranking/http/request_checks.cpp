#include "ranking/http/request_checks.h"

namespace pokoran::ranking {

bool FromAnotherSite(const http::Request& request) {
    if (const auto site = request.Find("Sec-Fetch-Site")) {
        const std::string_view value = http::TrimSpaces(*site);
        if (http::SameText(value, "same-origin") || http::SameText(value, "none")) {
            return false;
        }
        if (http::SameText(value, "cross-site") || http::SameText(value, "same-site")) {
            return true;
        }
    }
    const auto origin = request.Find("Origin");
    if (!origin) {
        return false;
    }
    const std::string_view value = http::TrimSpaces(*origin);
    const std::size_t scheme = value.find("://");
    if (scheme == std::string_view::npos) {
        return true;  // "null" (a sandboxed or opaque page) or nonsense
    }
    const std::string_view authority = value.substr(scheme + 3);
    const auto host = request.Find("Host");
    return !host || !http::SameText(authority, http::TrimSpaces(*host));
}

bool HasMediaType(const http::Request& request, std::string_view type) {
    const auto value = request.Find("Content-Type");
    if (!value) {
        return false;
    }
    return http::SameText(http::TrimSpaces(value->substr(0, value->find(';'))), type);
}

bool AcceptsGzip(const http::Request& request) {
    const std::string accepted = request.Joined("Accept-Encoding");
    std::string_view rest = accepted;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        if (http::SameText(http::TrimSpaces(item.substr(0, semicolon)), "gzip")) {
            const std::string_view parameters = semicolon == std::string_view::npos
                                                    ? std::string_view()
                                                    : item.substr(semicolon + 1);
            const std::string_view q = http::TrimSpaces(parameters);
            return !(q == "q=0" || q == "q=0.0" || q == "q=0.00" || q == "q=0.000");
        }
    }
    return false;
}

}  // namespace pokoran::ranking
