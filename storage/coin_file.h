#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pokoran::storage {

// Error codes the coin file reports; any other value is an operating-system error number.
namespace CoinErrors {
inline constexpr int None = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFileName = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidNumber = 106;
}  // namespace CoinErrors

struct CoinValues {
    std::int32_t Coins = 0;
    std::int32_t Setting = 0;
    std::int32_t Mode = 0;
    std::int32_t StoredCheck = 0;
};

struct CoinReadResult {
    CoinValues Values;         // 0 where not read
    bool CheckPassed = false;  // false also when a number failed to convert
    int Error = CoinErrors::None;
};

// The check value of line 4, or false when the values make its divisor 0 or -1 (a file can
// hold such values; the program never writes them). 32-bit wrap-around throughout.
bool CoinCheckValue(std::int32_t coins, std::int32_t setting, std::int32_t mode,
                    std::int32_t& check);

// Reads the four values from the file's bytes and verifies the check.
CoinReadResult ParseCoinText(std::string_view bytes);

// The file's contents for these values: four decimal lines ending CR LF.
std::string FormatCoinText(std::int32_t coins, std::int32_t setting, std::int32_t mode);

// The message-box text of an error, with its full stop.
std::string CoinErrorMessage(int error);

// Where the game keeps its coins and temperament between runs.
class CoinStore {
  public:
    virtual ~CoinStore() = default;
    virtual CoinReadResult Read() = 0;
    // Returns CoinErrors::None or the error that stopped the writing.
    virtual int Write(std::int32_t coins, std::int32_t setting, std::int32_t mode) = 0;
};

// "Coin.dat" in the current directory, or another path for tests and tools.
class CoinFile final : public CoinStore {
  public:
    explicit CoinFile(std::filesystem::path path = "Coin.dat") : path_(std::move(path)) {}
    CoinReadResult Read() override;
    // Writes a temporary file beside the target and renames it over the target, so a failure
    // part-way leaves the previous file whole.
    int Write(std::int32_t coins, std::int32_t setting, std::int32_t mode) override;

  private:
    std::filesystem::path path_;
};

}  // namespace pokoran::storage
