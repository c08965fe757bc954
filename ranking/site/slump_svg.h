#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pokoran::ranking {

// The slump graph as an SVG picture: coins won less coins bet over the games, 0 marked.
std::string SlumpSvg(const std::vector<std::int64_t>& slump);

}  // namespace pokoran::ranking
