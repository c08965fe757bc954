/*
 * Writes surfaces as PNG through libpng's simplified API, to a file or to memory. Pixels are first
 * unpacked into tightly packed bytes, then described by a png_image header whose format must match
 * the bytes per pixel. Failures from libpng are turned into exceptions after its image is freed.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace pokoran::platform {

namespace {

// A Colour keeps red in its lowest byte, so 0x00BBGGRR comes out as the bytes RR, GG, BB.
std::vector<png_byte> RgbBytes(const Surface& picture) {
    std::vector<png_byte> rgb(static_cast<std::size_t>(picture.Width()) * picture.Height() * 3);
    png_byte* out = rgb.data();
    for (const Colour colour : picture.Pixels()) {
        *out++ = static_cast<png_byte>(colour & 0xFF);
        *out++ = static_cast<png_byte>((colour >> 8) & 0xFF);
        *out++ = static_cast<png_byte>((colour >> 16) & 0xFF);
    }
    return rgb;
}

// Reads opacity by pixel index without a check, so the caller must have matched the sizes first.
std::vector<png_byte> RgbaBytes(const Surface& picture, std::span<const std::uint8_t> opacity) {
    std::vector<png_byte> rgba(picture.Pixels().size() * 4);
    png_byte* out = rgba.data();
    for (std::size_t i = 0; i < picture.Pixels().size(); ++i) {
        const Colour colour = picture.Pixels()[i];
        *out++ = static_cast<png_byte>(colour & 0xFF);
        *out++ = static_cast<png_byte>((colour >> 8) & 0xFF);
        *out++ = static_cast<png_byte>((colour >> 16) & 0xFF);
        *out++ = opacity[i];
    }
    return rgba;
}

png_image ImageHeader(const Surface& picture) {
    png_image image;
    // libpng requires the control structure to start zeroed, its opaque pointer above all, before
    // the version is set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.Width());
    image.height = static_cast<png_uint_32>(picture.Height());
    image.format = PNG_FORMAT_RGB;
    return image;
}

void WriteFile(const std::string& path, png_image& image, const std::vector<png_byte>& bytes) {
    // A row stride of 0 tells libpng the rows are packed without padding, as the byte builders
    // above lay them out.
    if (png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        throw std::runtime_error(path + ": cannot write the picture: " + reason);
    }
}

}  // namespace

void WritePng(const std::string& path, const Surface& picture) {
    png_image image = ImageHeader(picture);
    WriteFile(path, image, RgbBytes(picture));
}

void WritePngWithAlpha(const std::string& path, const Surface& picture,
                       std::span<const std::uint8_t> opacity) {
    if (opacity.size() != picture.Pixels().size()) {
        throw std::invalid_argument(path + ": an opacity for every pixel is needed");
    }
    png_image image = ImageHeader(picture);
    // Replaces the RGB format set by ImageHeader, because these bytes come four to a pixel.
    image.format = PNG_FORMAT_RGBA;
    WriteFile(path, image, RgbaBytes(picture, opacity));
}

std::vector<unsigned char> EncodePng(const Surface& picture) {
    const std::vector<png_byte> rgb = RgbBytes(picture);
    png_image image = ImageHeader(picture);
    png_alloc_size_t size = 0;
    // The first pass only measures: it encodes the picture to learn the size and stores nothing.
    if (png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        throw std::runtime_error("cannot encode the picture");
    }
    std::vector<unsigned char> bytes(size);
    // A fresh header for the second pass, so nothing the measuring pass left in the structure
    // carries over.
    image = ImageHeader(picture);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        throw std::runtime_error("cannot encode the picture");
    }
    // The write sets size to the bytes actually used, so the buffer is cut to that.
    bytes.resize(size);
    return bytes;
}

}  // namespace pokoran::platform
