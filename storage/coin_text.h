#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/stored_machine.h"
#include "storage/coin_error.h"

namespace pokoran::storage {

struct CoinReadResult {
    StoredMachine Machine;  // 0 where not read
    CoinError Error;
    int ValuesRead = 0;  // how many of the four lines held a value: fewer for a short file
};

// The check value of line 4, or false when the values make its divisor 0 or -1 (a file can
// hold such values; the program never writes them). 32-bit wrap-around throughout.
bool CoinCheckValue(std::int32_t coins, std::int32_t setting, std::int32_t mode,
                    std::int32_t& check);

// Reads the four values from the file's bytes as they arrive, in pieces of any size, keeping
// only the token being read: a file of any length is read in bounded memory, and the result is
// the same as for the whole text at once.
class CoinTextReader {
  public:
    void Feed(std::string_view bytes);
    // True once nothing further in the file can change the result.
    bool Done() const { return stage_ == Stage::Done; }
    // True while the reader only skips bytes up to a printable character or a CR, so a run of
    // zero bytes (a hole in a sparse file) may be jumped over.
    bool SkippingZeros() const { return stage_ == Stage::Blanks || stage_ == Stage::LineRest; }
    // The values read, their check verified; ends the file here.
    CoinReadResult Finish();

  private:
    enum class Stage { Blanks, Token, LineRest, AfterCr, Done };
    void EndToken();

    Stage stage_ = Stage::Blanks;
    int value_ = 0;  // 0..3: which line is being read
    std::string token_;
    CoinReadResult result_;
};

// Reads the four values from the whole text and verifies the check.
CoinReadResult ParseCoinText(std::string_view bytes);

// The file's contents for these values: four decimal lines ending CR LF.
std::string FormatCoinText(std::int32_t coins, std::int32_t setting, std::int32_t mode);

}  // namespace pokoran::storage
