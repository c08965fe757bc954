#pragma once
// gzip in memory, for bodies sent compressed and scripts kept compressed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pokoran::ranking {

std::string Gzip(std::string_view data);
// The data, or none when it is not gzip or would inflate beyond `limit` bytes (a bomb is
// refused before it fills memory).
std::optional<std::string> Gunzip(std::string_view data, std::size_t limit);

}  // namespace pokoran::ranking
