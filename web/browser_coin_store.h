#pragma once

#include <optional>
#include <string>

#include "storage/coin_store.h"

namespace pokoran::web {

// The coin file's four-line text kept by the page in the browser's storage (localStorage, one
// key), read and written through the same text code as Coin.dat on the desktop.
class BrowserCoinStore final : public storage::CoinStore {
  public:
    storage::CoinReadResult Read() override;
    storage::CoinError Write(std::int32_t coins, std::int32_t setting, std::int32_t mode) override;
    std::string ErrorLine(bool writing, const storage::CoinError& error) const override;
};

}  // namespace pokoran::web
