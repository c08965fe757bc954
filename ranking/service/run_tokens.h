#pragma once
// Secrets of verified play: tokens a client holds, kept by the service only as hashes, and
// seeds nobody can guess, all from the system's random source.

#include <cstdint>
#include <string>

namespace pokoran::ranking {

std::string NewToken();  // 64 hex digits
std::string TokenHash(const std::string& token);
std::uint32_t NewSeed();

}  // namespace pokoran::ranking
