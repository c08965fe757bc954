// libFuzzer target for the coin file's reader and writer. Each input checks that:
// - read in pieces of any size, the text gives what it gives whole (the file is read so);
// - once the reader has all it needs, nothing appended changes the result (so it may stop);
// - the writer's four lines read back as the values written, valid exactly when the check's
//   divisor allows it.
// The first byte picks the piece size; the next twelve, when present, are the written values.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "storage/coin_text.h"

namespace {

using pokoran::storage::CoinReadResult;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool Same(const CoinReadResult& a, const CoinReadResult& b) {
    return a.Machine == b.Machine && a.Error == b.Error;
}

void CheckReader(std::string_view text, std::size_t piece) {
    const CoinReadResult whole = pokoran::storage::ParseCoinText(text);
    pokoran::storage::CoinTextReader reader;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        reader.Feed(text.substr(at, piece));
    }
    const bool done = reader.Done();
    Require(Same(reader.Finish(), whole));
    if (done) {
        const std::string longer = std::string(text) + "\r\n-1 x\x1a$ZZ\r\n";
        Require(Same(pokoran::storage::ParseCoinText(longer), whole));
    }
}

void CheckWriter(std::int32_t coins, std::int32_t setting, std::int32_t mode) {
    const std::string text = pokoran::storage::FormatCoinText(coins, setting, mode);
    Require(text.size() >= 12 && text.ends_with("\r\n"));
    const CoinReadResult read = pokoran::storage::ParseCoinText(text);
    Require(!read.Error);
    Require(read.Machine.Coins == coins && read.Machine.Setting == setting &&
            read.Machine.Mode == mode);
    std::int32_t check = 0;
    Require(read.Machine.CheckPassed ==
            pokoran::storage::CoinCheckValue(coins, setting, mode, check));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] % 17 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckReader(text, piece);
    if (text.size() >= 12) {
        std::int32_t values[3];
        std::memcpy(values, text.data(), sizeof values);
        CheckWriter(values[0], values[1], values[2]);
    }
    return 0;
}
