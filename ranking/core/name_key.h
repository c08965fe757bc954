#pragma once

#include <string>
#include <string_view>

namespace pokoran::ranking {

// A checked name as names are compared for ownership on the verified board: compatibility
// forms folded (NFKC), case folded, runs of white space as one space.
std::string NameKey(std::string_view checkedName);

}  // namespace pokoran::ranking
