#pragma once
// Writes a canvas as an uncompressed 8-bit indexed BMP whose 256-entry palette holds the
// canvas's colours in order of first use after black at entry 0.

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas.h"
#include "little_endian.h"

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
    FileBytes out;
    out.Out.push_back('B');
    out.Out.push_back('M');
    out.U32(fileSize);
    out.U32(0);
    out.U32(dataOffset);
    out.U32(40);
    out.U32(c.W());
    out.U32(c.H());  // positive: rows bottom-up
    out.U16(1);
    out.U16(8);
    out.U32(0);  // BI_RGB
    out.U32(stride * c.H());
    out.U32(3780);  // 96 dpi
    out.U32(3780);
    out.U32(256);
    out.U32(0);
    for (const Rgb& p : palette) {
        out.Out.push_back(p.B);
        out.Out.push_back(p.G);
        out.Out.push_back(p.R);
        out.Out.push_back(0);
    }
    for (int y = c.H() - 1; y >= 0; --y) {
        for (int x = 0; x < c.W(); ++x)
            out.Out.push_back(index[y * c.W() + x]);
        for (std::uint32_t pad = c.W(); pad < stride; ++pad)
            out.Out.push_back(0);
    }
    out.Save(path);
}

}  // namespace pokoran::assetgen
