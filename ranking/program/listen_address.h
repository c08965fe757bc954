#pragma once
// Where `serve` listens, as --listen gives it.

#include <string>

namespace pokoran::ranking {

// HOST:PORT or [IPV6]:PORT, or the host and port of an http:// address (port 80 when it names
// none); "localhost" binds IPv4 loopback. False when it is none of these.
bool SplitAddress(std::string text, std::string& host, int& port);

}  // namespace pokoran::ranking
