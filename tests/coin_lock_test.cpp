#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "storage/coin_file.h"
#include "storage/coin_lock.h"

namespace pokoran::storage {
namespace {

// flock locks belong to an open file, so two locks in one process meet as two games would.
class CoinLockOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pokoran-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        std::filesystem::create_directory(root_ / "a");
        std::filesystem::create_directory(root_ / "b");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

TEST_F(CoinLockOnDisk, OneGameACoinFileWhicheverNameReachesIt) {
    const std::filesystem::path coins = root_ / "a" / "Coin.dat";
    ASSERT_FALSE(CoinFile(coins).Write(60, 2, 3));
    std::filesystem::create_symlink(coins, root_ / "b" / "Coin.dat");
    std::filesystem::create_directory(root_ / "c");
    std::filesystem::create_directory_symlink(root_ / "a", root_ / "c" / "games");

    const CoinLock first(coins);
    ASSERT_FALSE(first.HeldElsewhere());
    ASSERT_EQ(first.Held().size(), 1u);
    for (const std::filesystem::path& other :
         {coins, root_ / "b" / "Coin.dat", root_ / "c" / "games" / "Coin.dat"}) {
        const CoinLock second(other);
        ASSERT_TRUE(second.HeldElsewhere()) << other;
        EXPECT_EQ(*second.HeldElsewhere(), first.Held().front()) << other;
        EXPECT_TRUE(second.Held().empty());
    }
    // A save replaces the coin file by a rename; the lock beside it stays in force.
    ASSERT_FALSE(CoinFile(coins).Write(61, 2, 3));
    EXPECT_TRUE(CoinLock(coins).HeldElsewhere());
    // Another directory is another machine.
    EXPECT_FALSE(CoinLock(root_ / "b" / "Other.dat").HeldElsewhere());
}

TEST_F(CoinLockOnDisk, AHardLinkInAnotherDirectoryMeetsTheLockOnTheFileItself) {
    const std::filesystem::path coins = root_ / "a" / "Coin.dat";
    ASSERT_FALSE(CoinFile(coins).Write(60, 2, 3));
    std::filesystem::create_hard_link(coins, root_ / "b" / "Coin.dat");
    const CoinLock first(coins);
    EXPECT_EQ(first.Held().size(), 2u);
    const CoinLock second(root_ / "b" / "Coin.dat");
    EXPECT_TRUE(second.HeldElsewhere());
    EXPECT_TRUE(second.Held().empty()) << "the lock beside b's name was given back";
    EXPECT_FALSE(CoinLock(root_ / "b" / "Other.dat").HeldElsewhere());
}

TEST_F(CoinLockOnDisk, TheLockIsGoneWithItsHolder) {
    const std::filesystem::path coins = root_ / "a" / "Coin.dat";
    {
        const CoinLock first(coins);
        EXPECT_TRUE(CoinLock(coins).HeldElsewhere());
    }
    const CoinLock again(coins);
    EXPECT_FALSE(again.HeldElsewhere());
    EXPECT_EQ(again.Held().size(), 1u);
    // Without a coin file yet, nothing but the lock file is made.
    EXPECT_FALSE(std::filesystem::exists(coins));
    EXPECT_TRUE(std::filesystem::is_regular_file(CoinLock::LockPath(coins)));
}

TEST_F(CoinLockOnDisk, ALockNameTakenByADirectoryOrFifoFallsBackToTheDirectory) {
    const std::filesystem::path coins = root_ / "a" / "Coin.dat";
    std::filesystem::create_directory(CoinLock::LockPath(coins));
    ASSERT_EQ(::mkfifo(CoinLock::LockPath(root_ / "b" / "Coin.dat").c_str(), 0600), 0);
    for (const std::filesystem::path& path : {coins, root_ / "b" / "Coin.dat"}) {
        const CoinLock first(path);
        ASSERT_EQ(first.Held().size(), 1u) << path;
        struct stat directory {};
        ASSERT_EQ(::stat(path.parent_path().c_str(), &directory), 0);
        EXPECT_EQ(first.Held().front().Inode, directory.st_ino) << path;
        EXPECT_TRUE(CoinLock(path).HeldElsewhere()) << path;
    }
}

TEST_F(CoinLockOnDisk, NothingIsMadeBesideACoinFileThatIsNoRegularFile) {
    // A link to a device would otherwise leave a lock file beside the device.
    const std::filesystem::path coins = root_ / "a" / "Coin.dat";
    ASSERT_EQ(::mkfifo((root_ / "b" / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(root_ / "b" / "fifo", coins);
    std::filesystem::create_directory(root_ / "b" / "Coin.dat");
    for (const std::filesystem::path& path : {coins, root_ / "b" / "Coin.dat"}) {
        const CoinLock lock(path);
        EXPECT_TRUE(lock.Held().empty()) << path;
        EXPECT_FALSE(lock.HeldElsewhere()) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "b" / "fifo.lock"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "b" / "Coin.dat.lock"));
}

TEST_F(CoinLockOnDisk, ALockFileLinkedElsewhereIsNotFollowed) {
    const std::filesystem::path coins = root_ / "a" / "Coin.dat";
    const std::filesystem::path planted = root_ / "b" / "target";
    std::filesystem::create_symlink(planted, CoinLock::LockPath(coins));
    const CoinLock lock(coins);
    EXPECT_FALSE(lock.HeldElsewhere());
    EXPECT_FALSE(std::filesystem::exists(planted)) << "the link was followed and its target made";
}

}  // namespace
}  // namespace pokoran::storage
