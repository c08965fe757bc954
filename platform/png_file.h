#pragma once

#include <string>
#include <vector>

#include "platform/surface.h"

namespace pokoran::platform {

// Writes `picture` as an 8-bit RGB PNG at its own size. Throws std::runtime_error naming the
// file when it cannot be written.
void WritePng(const std::string& path, const Surface& picture);
// The same PNG in memory. Throws std::runtime_error when it cannot be encoded.
std::vector<unsigned char> EncodePng(const Surface& picture);

}  // namespace pokoran::platform
