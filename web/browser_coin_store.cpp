#include "web/browser_coin_store.h"

#include <cerrno>

#include "web/browser_imports.h"

namespace pokoran::web {

namespace {

// What the page's answer means in the coin file's terms: storage refused to this page (a
// private window, a setting) is access denied; full storage is a full disk.
constexpr int StorageRefused = 1;
constexpr int StorageFull = 2;

}  // namespace

storage::CoinReadResult BrowserCoinStore::Read() {
    const int length = PokoranCoinsLength();
    if (length < 0) {
        storage::CoinReadResult missing = storage::ParseCoinText({});
        missing.Error = {storage::CoinErrorKind::FileNotFound, 0};
        return missing;
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    PokoranCoinsRead(text.data());
    return storage::ParseCoinText(text);
}

storage::CoinError BrowserCoinStore::Write(std::int32_t coins, std::int32_t setting,
                                           std::int32_t mode) {
    const std::string text = storage::FormatCoinText(coins, setting, mode);
    switch (PokoranCoinsWrite(text.data(), text.size())) {
        case 0:
            return {};
        case StorageRefused:
            return {storage::CoinErrorKind::AccessDenied, 0};
        case StorageFull:
            return {storage::CoinErrorKind::DiskFull, 0};
        default:
            return {storage::CoinErrorKind::Other, 0};
    }
}

std::string BrowserCoinStore::ErrorLine(bool writing, const storage::CoinError& error) const {
    std::string reason;
    switch (error.Kind) {
        case storage::CoinErrorKind::FileNotFound:
            reason = "no coins are stored yet";
            break;
        case storage::CoinErrorKind::AccessDenied:
            reason = "the browser refuses this page its storage";
            break;
        case storage::CoinErrorKind::DiskFull:
            reason = "the browser's storage is full";
            break;
        default:
            reason = storage::CoinErrorReason(error);
            break;
    }
    return std::string(writing ? "cannot write" : "cannot read") +
           " Coin.dat in this browser's storage: " + reason;
}

}  // namespace pokoran::web
