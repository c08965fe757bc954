#pragma once

#include <cerrno>
#include <optional>
#include <string>

#include "storage/coin_store.h"

namespace pokoran::storage {

// A coin file held in memory, read and written through the same text format as the real one.
class MemoryCoinStore final : public CoinStore {
  public:
    MemoryCoinStore() = default;  // no file: reading fails with "file not found"
    explicit MemoryCoinStore(std::string text) : text_(std::move(text)) {}

    CoinReadResult Read() override {
        if (!text_) {
            CoinReadResult missing = ParseCoinText({});
            missing.Error = CoinErrorFromErrno(ENOENT);
            return missing;
        }
        return ParseCoinText(*text_);
    }
    CoinError Write(std::int32_t coins, std::int32_t setting, std::int32_t mode) override {
        if (failWrites_) {
            return failWrites_;
        }
        text_ = FormatCoinText(coins, setting, mode);
        ++writes_;
        return {};
    }
    std::string ErrorLine(bool writing, const CoinError& error) const override {
        return std::string(writing ? "cannot write" : "cannot read") +
               " Coin.dat in memory: " + CoinErrorReason(error);
    }

    const std::optional<std::string>& Text() const { return text_; }
    int Writes() const { return writes_; }
    // Makes every later write fail with `error` (no error to succeed again).
    void FailWrites(CoinError error) { failWrites_ = error; }

  private:
    std::optional<std::string> text_;
    int writes_ = 0;
    CoinError failWrites_;
};

}  // namespace pokoran::storage
