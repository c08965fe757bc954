#pragma once
// Long texts kept small in a TEXT column that both databases take: gzip, then base64.

#include <optional>
#include <string>
#include <string_view>

namespace pokoran::ranking {

std::string PackText(std::string_view text);
// None when the column does not hold a packed text.
std::optional<std::string> UnpackText(std::string_view packed);

}  // namespace pokoran::ranking
