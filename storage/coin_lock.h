#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace pokoran::storage {

// A file as the kernel knows it: the same through every name and link.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Keeps a second game off a coin file while one plays on it, so that the last to quit cannot
// write over the other's coins. The locks are advisory (flock), taken without waiting:
// - a lock file beside the file the coin file's symbolic links end at ("Coin.dat.lock"), kept
//   for good: the coin file itself is replaced by a rename at every save, so a lock on it would
//   be left behind on the old file; where no lock file can be made or opened, the directory;
// - while the coin file has more than one name (hard links, whose saves write in place and so
//   keep the file), the coin file too, which a name in another directory shares.
// The kernel drops every lock when the process ends, however it ends, so a crashed game never
// blocks the next one. Where the file system takes no locks, or the coin file is no regular
// file (nothing can be saved there), the game runs unguarded.
class CoinLock {
  public:
    explicit CoinLock(const std::filesystem::path& coinFile);
    ~CoinLock();
    CoinLock(const CoinLock&) = delete;
    CoinLock& operator=(const CoinLock&) = delete;

    // The lock another process holds, when one does; nothing is held here then.
    const std::optional<FileIdentity>& HeldElsewhere() const { return heldElsewhere_; }
    // What is locked here, while no other process holds any of it.
    const std::vector<FileIdentity>& Held() const { return held_; }

    // The lock file's name beside `target`.
    static std::filesystem::path LockPath(const std::filesystem::path& target);

  private:
    enum class Outcome { Locked, Busy, Unavailable };
    Outcome Lock(int fd);
    void ReleaseAll();

    std::vector<int> descriptors_;
    std::vector<FileIdentity> held_;
    std::optional<FileIdentity> heldElsewhere_;
};

}  // namespace pokoran::storage
