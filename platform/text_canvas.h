#pragma once

#include <memory>
#include <string>

#include "platform/services.h"

namespace pokoran::platform {

// Creates the canvas on the IPAPGothic face found through fontconfig. Throws
// std::runtime_error naming the package to install when the face is missing.
std::unique_ptr<TextCanvas> CreateTextCanvas();

// The face the text canvas draws with, and the Debian package that installs it.
inline constexpr const char* TextFontFamily = "IPAPGothic";
inline constexpr const char* TextFontPackage = "fonts-ipafont-gothic";

// The file of the installed face whose family is exactly `family`, found through fontconfig.
// Fontconfig answers every query with some font, so a match of another family counts as
// missing. Throws std::runtime_error naming the family and TextFontPackage.
std::string FindFontFile(const std::string& family);

}  // namespace pokoran::platform
