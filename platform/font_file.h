#pragma once

#include <string>

namespace pokoran::platform {

// The face the text canvas draws with, and the Debian package that installs it.
inline constexpr const char* TextFontFamily = "IPAPGothic";
inline constexpr const char* TextFontPackage = "fonts-ipafont-gothic";

// The file of the installed face whose family is exactly `family`, found through fontconfig.
// Fontconfig answers every query with some font, so a match of another family counts as
// missing. Throws std::runtime_error naming the family and TextFontPackage.
std::string FindFontFile(const std::string& family);

}  // namespace pokoran::platform
