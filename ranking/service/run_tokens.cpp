#include "ranking/service/run_tokens.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace pokoran::ranking {
namespace {

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

void RandomBytes(unsigned char* bytes, int size) {
    if (RAND_bytes(bytes, size) != 1) {
        throw std::runtime_error("the system's random source gave nothing");
    }
}

}  // namespace

std::string NewToken() {
    std::array<unsigned char, 32> bytes;
    RandomBytes(bytes.data(), bytes.size());
    return Hex(bytes.data(), bytes.size());
}

std::string TokenHash(const std::string& token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int size = 0;
    EVP_Digest(token.data(), token.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return Hex(digest.data(), size);
}

std::uint32_t NewSeed() {
    std::array<unsigned char, 4> bytes;
    RandomBytes(bytes.data(), bytes.size());
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace pokoran::ranking
