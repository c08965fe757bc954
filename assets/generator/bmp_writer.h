#pragma once
// Writes a canvas as an uncompressed 8-bit indexed BMP whose 256-entry palette holds the
// canvas's colours in order of first use after black at entry 0.

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas.h"

namespace pokoran::assetgen {

inline void WriteIndexedBmp(const Canvas& c, const std::string& path) {
    std::vector<Rgb> palette{Rgb{0, 0, 0}};
    std::vector<std::uint8_t> index(static_cast<std::size_t>(c.W()) * c.H());
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x) {
            Rgb colour = c.Get(x, y);
            std::size_t i = 0;
            while (i < palette.size() && !(palette[i] == colour))
                ++i;
            if (i == palette.size()) {
                if (palette.size() == 256)
                    throw std::runtime_error(path + ": over 256 colours");
                palette.push_back(colour);
            }
            index[y * c.W() + x] = static_cast<std::uint8_t>(i);
        }
    palette.resize(256);

    const std::uint32_t stride = (c.W() + 3) & ~3u;
    const std::uint32_t dataOffset = 14 + 40 + 256 * 4;
    const std::uint32_t fileSize = dataOffset + stride * c.H();
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) {
        out.push_back(v & 0xFF);
        out.push_back((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(fileSize);
    u32(0);
    u32(dataOffset);
    u32(40);
    u32(c.W());
    u32(c.H());  // positive: rows bottom-up
    u16(1);
    u16(8);
    u32(0);  // BI_RGB
    u32(stride * c.H());
    u32(3780);  // 96 dpi
    u32(3780);
    u32(256);
    u32(0);
    for (const Rgb& p : palette) {
        out.push_back(p.B);
        out.push_back(p.G);
        out.push_back(p.R);
        out.push_back(0);
    }
    for (int y = c.H() - 1; y >= 0; --y) {
        for (int x = 0; x < c.W(); ++x)
            out.push_back(index[y * c.W() + x]);
        for (std::uint32_t pad = c.W(); pad < stride; ++pad)
            out.push_back(0);
    }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace pokoran::assetgen
