/*
 * Cuts an address down step by step: scheme and path first, then the port, then the IPv6 brackets,
 * leaving the host.
 */
#include "ranking/program/listen_address.h"

#include <charconv>

namespace pokoran::ranking {

bool SplitAddress(std::string text, std::string& host, int& port) {
    port = 80;
    if (text.starts_with("http://")) {
        text = text.substr(7);
        text = text.substr(0, text.find('/'));
    }
    const std::size_t colon = text.rfind(':');
    const std::size_t bracket = text.rfind(']');
    // Only a colon after any closing bracket starts a port: [::1]:8080 gives 8080, while [::1]
    // keeps port 80.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::string digits = text.substr(colon + 1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // The check on end refuses trailing characters, as in 80x.
        if (error != std::errc() || end != digits.data() + digits.size() || port < 0 ||
            port > 65535) {
            return false;
        }
        text = text.substr(0, colon);
    }
    if (text.starts_with('[') && text.ends_with(']')) {
        text = text.substr(1, text.size() - 2);
    }
    host = text == "localhost" ? "127.0.0.1" : text;
    return !host.empty();
}

}  // namespace pokoran::ranking
