#pragma once

#include <string>
#include <string_view>

namespace pokoran::ranking {

// A checked name as names are compared for ownership on the verified board: its skeleton, as
// the COIN/PASS board tells names apart (names that look the same are one name).
std::string NameKey(std::string_view checkedName);

}  // namespace pokoran::ranking
