#pragma once
// The bytes of a BMP or RIFF file as the generators build them, little-endian fields included.

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pokoran::assetgen {

struct FileBytes {
    std::vector<std::uint8_t> Out;

    void U16(std::uint32_t v) {
        Out.push_back(v & 0xFF);
        Out.push_back((v >> 8) & 0xFF);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Tag(const char* fourCharacters) {
        Out.insert(Out.end(), fourCharacters, fourCharacters + 4);
    }

    void Save(const std::string& path) const {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(Out.data()),
                static_cast<std::streamsize>(Out.size()));
        if (!f)
            throw std::runtime_error("cannot write " + path);
    }
};

}  // namespace pokoran::assetgen
