#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace pokoran::platform {

// Writes `picture` as an 8-bit RGB PNG at its own size. Throws std::runtime_error naming the
// file when it cannot be written.
void WritePng(const std::string& path, const Surface& picture);
// An 8-bit RGBA PNG: `opacity` holds one alpha value per pixel of `picture`, row by row
// (0 transparent, 255 opaque). Throws std::invalid_argument when its size does not match and
// std::runtime_error naming the file when it cannot be written.
void WritePngWithAlpha(const std::string& path, const Surface& picture,
                       std::span<const std::uint8_t> opacity);
// The RGB PNG in memory. Throws std::runtime_error when it cannot be encoded.
std::vector<unsigned char> EncodePng(const Surface& picture);

}  // namespace pokoran::platform
