#pragma once

#include <cstdint>
#include <filesystem>

#include "storage/coin_store.h"

namespace pokoran::storage {

// The English line for standard error, without the program's name: "cannot write Coin.dat in
// /home/a/games: Permission denied". `path` is the coin file as the program names it.
std::string CoinErrorLine(const std::filesystem::path& path, bool writing, const CoinError& error);

// "Coin.dat" in the current directory, or another path for tests and tools.
//
// Reading refuses anything but a regular file (a FIFO would block, a device never ends) and
// keeps only the token being read, whatever the file's size.
//
// Writing keeps the file's identity, as writing over it in place would: a symbolic link is
// followed to its target, and the mode, owner and group stay. The new contents go to one
// temporary file of a fixed name beside the target, which is synced and renamed over it, so
// a crash leaves the old file or the new one whole. Where a rename would change the file's
// identity (hard links, an owner or group this process cannot give) or the directory refuses
// a new file, the file is written in place instead.
class CoinFile final : public CoinStore {
  public:
    explicit CoinFile(std::filesystem::path path = "Coin.dat") : path_(std::move(path)) {}
    CoinReadResult Read() override;
    CoinError Write(std::int32_t coins, std::int32_t setting, std::int32_t mode) override;
    std::string ErrorLine(bool writing, const CoinError& error) const override {
        return CoinErrorLine(path_, writing, error);
    }
    // The file as the program names it.
    const std::filesystem::path& Path() const { return path_; }

    // The temporary file's name beside `target`.
    static std::filesystem::path TemporaryPath(const std::filesystem::path& target);

  private:
    std::filesystem::path path_;
};

// The file the symbolic links from `path` end at, which need not exist yet (a dangling link is
// written through, creating its target, as an in-place write would).
CoinError FollowLinks(std::filesystem::path& path);

}  // namespace pokoran::storage
