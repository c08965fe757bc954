#include "storage/coin_text.h"

#include <limits>
#include <optional>

#ifndef POKORAN_COIN_CHECK_BASE
#error "POKORAN_COIN_CHECK_BASE must be set by the build"
#endif
#ifndef POKORAN_COIN_CHECK_OFFSET
#error "POKORAN_COIN_CHECK_OFFSET must be set by the build"
#endif

namespace pokoran::storage {

namespace {

inline constexpr std::int32_t CoinCheckBase = POKORAN_COIN_CHECK_BASE;
inline constexpr std::int32_t CoinCheckOffset = POKORAN_COIN_CHECK_OFFSET;
static_assert(CoinCheckBase > 0, "CoinCheckBase must be positive");

inline constexpr std::size_t MaxTokenLength = 32;
inline constexpr char EndOfFileMark = 26;

std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decimal with an optional sign, or a 32-bit hexadecimal pattern after $, x, X, 0x or 0X
// (a sign before those is ignored).
std::optional<std::int32_t> ConvertToken(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    std::string_view hex;
    bool isHex = false;
    if (!token.empty() && (token[0] == '$' || token[0] == 'x' || token[0] == 'X')) {
        isHex = true;
        hex = token.substr(1);
    } else if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        isHex = true;
        hex = token.substr(2);
    }
    if (isHex) {
        if (hex.empty()) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (char c : hex) {
            const int digit = HexDigit(c);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > std::numeric_limits<std::uint32_t>::max()) {
                return std::nullopt;
            }
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    if (token.empty()) {
        return std::nullopt;
    }
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

bool CoinCheckValue(std::int32_t coins, std::int32_t setting, std::int32_t mode,
                    std::int32_t& check) {
    const std::int32_t divisor = WrappingAdd(WrappingAdd(setting, mode), CoinCheckBase);
    if (divisor == 0 || divisor == -1) {
        return false;
    }
    check = WrappingAdd(coins % divisor, CoinCheckOffset);
    return true;
}

void CoinTextReader::EndToken() {
    const std::optional<std::int32_t> value = ConvertToken(token_);
    token_.clear();
    if (!value) {
        result_.Error = InvalidNumber;
        stage_ = Stage::Done;
        return;
    }
    StoredMachine& m = result_.Machine;
    std::int32_t* const targets[] = {&m.Coins, &m.Setting, &m.Mode, &m.StoredCheck};
    *targets[value_] = *value;
    ++value_;
    result_.ValuesRead = value_;
    stage_ = value_ == 4 ? Stage::Done : Stage::LineRest;
}

void CoinTextReader::Feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size() && stage_ != Stage::Done; ++at) {
        const char c = bytes[at];
        // Byte 26 ends a text file wherever it stands.
        if (c == EndOfFileMark) {
            Finish();
            return;
        }
        switch (stage_) {
            case Stage::Blanks:
                if (!IsBlank(c)) {
                    token_ = c;
                    stage_ = Stage::Token;
                }
                break;
            case Stage::Token:
                if (IsBlank(c)) {
                    EndToken();
                    // The blank that ends the token may itself be the line's CR.
                    if (stage_ == Stage::LineRest && c == '\r') {
                        stage_ = Stage::AfterCr;
                    }
                    break;
                }
                token_ += c;
                if (token_.size() == MaxTokenLength) {
                    EndToken();
                }
                break;
            case Stage::LineRest:
                // Only CR ends a line.
                if (c == '\r') {
                    stage_ = Stage::AfterCr;
                }
                break;
            case Stage::AfterCr:
                // One LF straight after the CR belongs to the same line end.
                stage_ = Stage::Blanks;
                if (c != '\n' && !IsBlank(c)) {
                    token_ = c;
                    stage_ = Stage::Token;
                }
                break;
            case Stage::Done:
                break;
        }
    }
}

CoinReadResult CoinTextReader::Finish() {
    if (stage_ == Stage::Token) {
        EndToken();
    }
    stage_ = Stage::Done;
    StoredMachine& m = result_.Machine;
    std::int32_t check = 0;
    m.CheckPassed = !result_.Error && CoinCheckValue(m.Coins, m.Setting, m.Mode, check) &&
                    check == m.StoredCheck;
    return result_;
}

CoinReadResult ParseCoinText(std::string_view bytes) {
    CoinTextReader reader;
    reader.Feed(bytes);
    return reader.Finish();
}

std::string FormatCoinText(std::int32_t coins, std::int32_t setting, std::int32_t mode) {
    std::int32_t check = 0;
    if (!CoinCheckValue(coins, setting, mode, check)) {
        // Only reachable with values the game never holds; such a file must not read back
        // as valid, and no check value can make it so.
        check = 0;
    }
    std::string text;
    for (std::int32_t value : {coins, setting, mode, check}) {
        text += std::to_string(value);
        text += "\r\n";
    }
    return text;
}

}  // namespace pokoran::storage
