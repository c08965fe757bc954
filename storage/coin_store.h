#pragma once

#include <cstdint>
#include <string>

#include "storage/coin_error.h"
#include "storage/coin_text.h"

namespace pokoran::storage {

// Where the game keeps its coins and temperament between runs.
class CoinStore {
  public:
    virtual ~CoinStore() = default;
    virtual CoinReadResult Read() = 0;
    // Returns the error that stopped the writing, or none.
    virtual CoinError Write(std::int32_t coins, std::int32_t setting, std::int32_t mode) = 0;
    // One English line on a failed read or write: what failed, where, and the reason.
    virtual std::string ErrorLine(bool writing, const CoinError& error) const = 0;
};

}  // namespace pokoran::storage
