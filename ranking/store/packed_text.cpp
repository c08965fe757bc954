#include "ranking/store/packed_text.h"

#include <openssl/evp.h>

#include "ranking/core/gzip.h"

namespace pokoran::ranking {

namespace {
// Scripts are taken up to 4 MiB inflated; a packed one is never more.
constexpr std::size_t MaxUnpacked = 4 << 20;
}  // namespace

std::string PackText(std::string_view text) {
    const std::string packed = Gzip(text);
    std::string out(4 * ((packed.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(packed.data()),
                                        static_cast<int>(packed.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> UnpackText(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string packed(text.size() / 4 * 3 + 1, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(packed.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) {
        return std::nullopt;
    }
    // DecodeBlock counts the padding's zero bytes too.
    std::size_t size = static_cast<std::size_t>(written);
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        --size;
    }
    packed.resize(size);
    return Gunzip(packed, MaxUnpacked);
}

}  // namespace pokoran::ranking
