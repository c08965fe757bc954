#include "storage/coin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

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

int ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return CoinErrors::FileNotFound;
        case ENAMETOOLONG:
        case EINVAL:
            return CoinErrors::InvalidFileName;
        case EMFILE:
        case ENFILE:
            return CoinErrors::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return CoinErrors::AccessDenied;
        default:
            return error;
    }
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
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

CoinReadResult ParseCoinText(std::string_view bytes) {
    // Byte 26 ends a text file wherever it stands.
    if (const auto mark = bytes.find(EndOfFileMark); mark != std::string_view::npos) {
        bytes = bytes.substr(0, mark);
    }
    CoinReadResult result;
    std::int32_t* targets[] = {&result.Values.Coins, &result.Values.Setting, &result.Values.Mode,
                               &result.Values.StoredCheck};
    std::size_t at = 0;
    bool converted = true;
    for (std::int32_t* target : targets) {
        while (at < bytes.size() && IsBlank(bytes[at])) {
            ++at;
        }
        if (at == bytes.size()) {
            break;
        }
        const std::size_t start = at;
        while (at < bytes.size() && !IsBlank(bytes[at]) && at - start < MaxTokenLength) {
            ++at;
        }
        const auto value = ConvertToken(bytes.substr(start, at - start));
        if (!value) {
            converted = false;
            result.Error = CoinErrors::InvalidNumber;
            break;
        }
        *target = *value;
        // Only CR ends a line; one LF straight after it belongs to the same line end.
        const std::size_t cr = bytes.find('\r', at);
        at = cr == std::string_view::npos ? bytes.size() : cr + 1;
        if (at < bytes.size() && bytes[at] == '\n') {
            ++at;
        }
    }
    std::int32_t check = 0;
    result.CheckPassed =
        converted &&
        CoinCheckValue(result.Values.Coins, result.Values.Setting, result.Values.Mode, check) &&
        check == result.Values.StoredCheck;
    return result;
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

std::string CoinErrorMessage(int error) {
    std::string text;
    switch (error) {
        case CoinErrors::FileNotFound:
            text = "ファイルが見つかりません";
            break;
        case CoinErrors::InvalidFileName:
            text = "不正なファイル名です";
            break;
        case CoinErrors::TooManyOpenFiles:
            text = "オープンしたファイルが多すぎます";
            break;
        case CoinErrors::AccessDenied:
            text = "ファイルへのアクセスが拒否されました";
            break;
        case CoinErrors::InvalidNumber:
            text = "入力値が数値ではありません";
            break;
        default:
            text = "I/O エラー (" + std::to_string(error) + ")";
            break;
    }
    if (text.empty() || static_cast<unsigned char>(text.back()) >= '.') {
        text += '.';
    }
    return text;
}

CoinReadResult CoinFile::Read() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        CoinReadResult result = ParseCoinText({});
        result.Error = ErrorFromErrno(errno);
        return result;
    }
    std::string bytes;
    int error = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = ErrorFromErrno(errno);
            break;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    CoinReadResult result =
        ParseCoinText(error == 0 ? std::string_view(bytes) : std::string_view());
    if (error != 0) {
        result.Error = error;
    }
    return result;
}

int CoinFile::Write(std::int32_t coins, std::int32_t setting, std::int32_t mode) {
    // A read-only coin file is the player's way of protecting it; renaming over it would
    // bypass that, so refuse as an in-place write would.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0) {
        return ErrorFromErrno(errno);
    }
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return CoinErrors::AccessDenied;
    }
    const std::filesystem::path directory =
        path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    std::string temporary = (directory / (path_.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return ErrorFromErrno(errno);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const std::string text = FormatCoinText(coins, setting, mode);
    int error = 0;
    if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
        error = ErrorFromErrno(errno);
    }
    if (::close(fd) != 0 && error == 0) {
        error = ErrorFromErrno(errno);
    }
    if (error == 0 && ::rename(name.data(), path_.c_str()) != 0) {
        error = ErrorFromErrno(errno);
    }
    if (error != 0) {
        ::unlink(name.data());
    }
    return error;
}

}  // namespace pokoran::storage
