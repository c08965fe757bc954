#pragma once

#include <string>

namespace pokoran::ranking {

// The title lettering cut from the game's board picture, as PNG bytes.
std::string LogoPng();

}  // namespace pokoran::ranking
