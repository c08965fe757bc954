#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>

#include "storage/coin_file.h"

namespace pokoran::storage {
namespace {

std::string ValidText(std::int32_t coins, std::int32_t setting, std::int32_t mode) {
    return FormatCoinText(coins, setting, mode);
}

std::int32_t CheckOf(std::int32_t coins, std::int32_t setting, std::int32_t mode) {
    std::int32_t check = 0;
    EXPECT_TRUE(CoinCheckValue(coins, setting, mode, check));
    return check;
}

TEST(CoinText, WritesFourDecimalLinesWithCrLf) {
    const std::string text = FormatCoinText(123, 4, 7);
    EXPECT_EQ(text, "123\r\n4\r\n7\r\n" + std::to_string(CheckOf(123, 4, 7)) + "\r\n");
    const std::string negative = FormatCoinText(-5, 1, 1);
    EXPECT_EQ(negative.rfind("-5\r\n", 0), 0u);
}

TEST(CoinText, ReadsWhatItWrites) {
    for (const auto& [coins, setting, mode] :
         {std::tuple{51, 1, 1}, std::tuple{0, 8, 8}, std::tuple{2147483647, 3, 5},
          std::tuple{-2147483647 - 1, 2, 2}, std::tuple{-7, 4, 6}}) {
        const CoinReadResult read = ParseCoinText(FormatCoinText(coins, setting, mode));
        EXPECT_FALSE(read.Error);
        EXPECT_TRUE(read.Machine.CheckPassed) << coins;
        EXPECT_EQ(read.Machine.Coins, coins);
        EXPECT_EQ(read.Machine.Setting, setting);
        EXPECT_EQ(read.Machine.Mode, mode);
    }
}

TEST(CoinText, TokenizerCases) {
    const std::string check = std::to_string(CheckOf(120, 3, 5));
    struct Case {
        const char* name;
        std::string text;
        int error;  // 0 or 106
        bool passes;
        std::int32_t coins, setting, mode;
    };
    const Case cases[] = {
        {"spaces, blank lines and trailing words",
         "  120 extra\r\n\r\n\t3\r\n 5 x\r\n" + check + "\r\nmore\r\n", 0, true, 120, 3, 5},
        {"LF-only lines: the first line skip eats the file", "120\n3\n5\n" + check + "\n", 0, false,
         120, 0, 0},
        {"short file", "120\r\n3\r\n", 0, false, 120, 3, 0},
        {"empty file", "", 0, false, 0, 0, 0},
        {"hex forms", "$78\r\n0x3\r\nX5\r\n" + check + "\r\n", 0, true, 120, 3, 5},
        {"sign before hex is ignored", "-$78\r\n+3\r\n5\r\n" + check + "\r\n", 0, true, 120, 3, 5},
        {"a letter in a number", "12a\r\n3\r\n5\r\n" + check + "\r\n", 106, false, 0, 0, 0},
        {"error keeps the values before it", "120\r\n3x\r\n5\r\n", 106, false, 120, 0, 0},
        {"sign without digits", "-\r\n", 106, false, 0, 0, 0},
        {"hex prefix without digits", "0x\r\n", 106, false, 0, 0, 0},
        {"decimal beyond 32 bits", "2147483648\r\n", 106, false, 0, 0, 0},
        {"smallest 32-bit value", "-2147483648\r\n", 0, false, -2147483647 - 1, 0, 0},
        {"hex beyond 32 bits", "$100000000\r\n", 106, false, 0, 0, 0},
        {"hex is a bit pattern", "$FFFFFFFF\r\n", 0, false, -1, 0, 0},
        {"byte 26 ends the file", "120\r\n3\x1a\r\n5\r\n", 0, false, 120, 3, 0},
        {"a 33-character token is cut at 32", std::string(32, '1') + "9\r\n", 106, false, 0, 0, 0},
        {"32 zeros then a digit: the digit is the line's rest",
         std::string(32, '0') + "7\r\n3\r\n5\r\n", 0, false, 0, 3, 5},
        {"CR alone ends a line", "120\r3\r5\r" + check + "\r", 0, true, 120, 3, 5},
    };
    for (const Case& c : cases) {
        const CoinReadResult read = ParseCoinText(c.text);
        EXPECT_EQ(CoinErrorCode(read.Error), c.error) << c.name;
        // Fed in pieces of any size, as a file is read, the text gives the same result.
        for (std::size_t piece = 1; piece <= 3; ++piece) {
            CoinTextReader reader;
            for (std::size_t at = 0; at < c.text.size(); at += piece) {
                reader.Feed(std::string_view(c.text).substr(at, piece));
            }
            const CoinReadResult pieces = reader.Finish();
            EXPECT_EQ(pieces.Machine, read.Machine) << c.name << " in pieces of " << piece;
            EXPECT_EQ(pieces.Error, read.Error) << c.name << " in pieces of " << piece;
        }
        EXPECT_EQ(read.Machine.CheckPassed, c.passes) << c.name;
        EXPECT_EQ(read.Machine.Coins, c.coins) << c.name;
        EXPECT_EQ(read.Machine.Setting, c.setting) << c.name;
        EXPECT_EQ(read.Machine.Mode, c.mode) << c.name;
    }
}

TEST(CoinText, EditedCoinsFailTheCheck) {
    std::string text = ValidText(500, 2, 6);
    text[0] = '9';
    const CoinReadResult read = ParseCoinText(text);
    EXPECT_FALSE(read.Error);
    EXPECT_FALSE(read.Machine.CheckPassed);
}

TEST(CoinCheck, ZeroOrMinusOneDivisorFailsWithoutCrashing) {
    std::int32_t check = 0;
    constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t mode = -200; mode <= 0; ++mode) {
        const std::int32_t setting = -mode;
        // Some setting + mode + base reaches 0 and -1 on the way: none may trap (the
        // sanitizer builds fail on a division fault), and a value said valid must check.
        for (std::int32_t base = -150; base <= 0; ++base) {
            if (CoinCheckValue(low, setting + base, mode, check)) {
                ASSERT_TRUE(
                    ParseCoinText(FormatCoinText(low, setting + base, mode)).Machine.CheckPassed)
                    << setting + base << ' ' << mode;
            }
        }
    }
    // The sum wraps around in 32 bits rather than overflowing: coin files already written
    // were checked that way.
    EXPECT_TRUE(CoinCheckValue(low, 2147483647, 2147483647, check));
    // A file whose divisor is 0 or -1 never reads as valid.
    bool sawUndefined = false;
    for (std::int32_t setting = -300; setting <= 0; ++setting) {
        if (!CoinCheckValue(5, setting, 0, check)) {
            sawUndefined = true;
            const std::string text = "5\r\n" + std::to_string(setting) + "\r\n0\r\n0\r\n";
            EXPECT_FALSE(ParseCoinText(text).Machine.CheckPassed);
            EXPECT_FALSE(ParseCoinText(FormatCoinText(5, setting, 0)).Machine.CheckPassed);
        }
    }
    EXPECT_TRUE(sawUndefined);
}

TEST(CoinError, EachSystemErrorIsMappedOnPurpose) {
    struct Case {
        int error;
        std::string text;
    };
    const Case cases[] = {
        {ENOENT, "ファイルが見つかりません"},
        {ENOTDIR, "不正なファイル名です"},
        {ENAMETOOLONG, "不正なファイル名です"},
        {EMFILE, "オープンしたファイルが多すぎます"},
        {EACCES, "ファイルへのアクセスが拒否されました"},
        {EISDIR, "ファイルへのアクセスが拒否されました"},
        {EROFS, "ファイルへのアクセスが拒否されました"},
        // Linux numbers equal to the game's own codes 2 to 5 are still I/O errors, not the
        // texts of those codes.
        {EIO, "I/O エラー (5)"},
        {EINTR, "I/O エラー (4)"},
        {ESRCH, "I/O エラー (3)"},
        // Every way of running out of room reads as a full disk.
        {ENOSPC, "I/O エラー (28)"},
        {EDQUOT, "I/O エラー (28)"},
        {EFBIG, "I/O エラー (28)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoinErrorText(CoinErrorFromErrno(c.error)), c.text) << c.error;
    }
    EXPECT_EQ(CoinErrorText(InvalidNumber), "入力値が数値ではありません");
    EXPECT_EQ(CoinErrorText(NotARegularFile), "ファイルへのアクセスが拒否されました");
    EXPECT_FALSE(CoinErrorFromErrno(0));
}

TEST(CoinError, TheEnglishLineNamesFileDirectoryAndReason) {
    EXPECT_EQ(CoinErrorLine("/home/a/games/Coin.dat", true, CoinErrorFromErrno(EACCES)),
              "cannot write Coin.dat in /home/a/games: Permission denied");
    EXPECT_EQ(CoinErrorLine("/x/./y/Coin.dat", false, NotARegularFile),
              "cannot read Coin.dat in /x/y: not a regular file");
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(CoinErrorLine("Coin.dat", false, CoinErrorFromErrno(EIO)),
              "cannot read Coin.dat in " + here + ": Input/output error");
}

class CoinFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pokoran-coins-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        path_ = directory_ / "Coin.dat";
    }
    void TearDown() override {
        std::filesystem::permissions(directory_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(directory_);
    }
    static std::string Contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Put(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    int Entries() const {
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory_)) {
            ++entries;
        }
        return entries;
    }
    static struct stat Info(const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info;
    }
    std::filesystem::path directory_;
    std::filesystem::path path_;
};

TEST_F(CoinFileOnDisk, MissingFileThenWriteThenReadBack) {
    CoinFile file(path_);
    const CoinReadResult missing = file.Read();
    EXPECT_EQ(missing.Error.Kind, CoinErrorKind::FileNotFound);
    EXPECT_EQ(missing.Machine.Coins, 0);

    EXPECT_FALSE(file.Write(321, 6, 2));
    EXPECT_EQ(Contents(path_), FormatCoinText(321, 6, 2));
    const CoinReadResult read = file.Read();
    EXPECT_FALSE(read.Error);
    EXPECT_TRUE(read.Machine.CheckPassed);
    EXPECT_EQ(read.Machine.Coins, 321);
    // A new file gets the mode a plain create would: 0666 less the umask.
    const mode_t mask = 022;
    const mode_t previous = ::umask(mask);
    std::filesystem::remove(path_);
    EXPECT_FALSE(file.Write(1, 1, 1));
    ::umask(previous);
    EXPECT_EQ(Info(path_).st_mode & 07777, 0644u);
    EXPECT_EQ(Entries(), 1);  // nothing but the coin file is left
}

TEST_F(CoinFileOnDisk, NothingButARegularFileIsRead) {
    CoinFile file(path_);
    // A FIFO would block an open for good, /dev/zero never ends, a directory has no text.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    EXPECT_EQ(file.Read().Error, NotARegularFile);
    EXPECT_EQ(file.Write(100, 1, 1), NotARegularFile);
    std::filesystem::remove(path_);
    std::filesystem::create_symlink("/dev/zero", path_);
    EXPECT_EQ(file.Read().Error, NotARegularFile);
    EXPECT_EQ(file.Write(100, 1, 1), NotARegularFile);
    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);
    EXPECT_EQ(file.Read().Error.Kind, CoinErrorKind::AccessDenied);
    EXPECT_EQ(file.Write(100, 1, 1).Kind, CoinErrorKind::AccessDenied);
    EXPECT_EQ(Entries(), 1);
}

TEST_F(CoinFileOnDisk, AnInputOutputErrorIsNotTakenForAccessDenied) {
    // Reading this process's memory at address 0 fails with EIO.
    std::filesystem::create_symlink("/proc/self/mem", path_);
    const CoinReadResult read = CoinFile(path_).Read();
    EXPECT_EQ(read.Error, CoinErrorFromErrno(EIO));
    EXPECT_EQ(CoinErrorText(read.Error), "I/O エラー (5)");
    EXPECT_FALSE(read.Machine.CheckPassed);
}

TEST_F(CoinFileOnDisk, ALongFileIsReadInBoundedMemoryWithTheSameResult) {
    // What follows the four values never matters; what precedes them is skipped as it comes,
    // including the hole of a sparse file, which reads as zeros.
    const std::string valid = FormatCoinText(4321, 5, 6);
    {
        std::ofstream out(path_, std::ios::binary);
        out << valid << std::string(1 << 20, 'x');
    }
    EXPECT_EQ(CoinFile(path_).Read().Machine.Coins, 4321);
    {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const off_t hole = off_t{1} << 40;  // a terabyte of nothing
        ASSERT_EQ(::pwrite(fd, valid.data(), valid.size(), hole),
                  static_cast<ssize_t>(valid.size()));
        ::close(fd);
    }
    const CoinReadResult read = CoinFile(path_).Read();
    EXPECT_FALSE(read.Error);
    EXPECT_TRUE(read.Machine.CheckPassed);
    EXPECT_EQ(read.Machine.Coins, 4321);
}

TEST_F(CoinFileOnDisk, TheSaveKeepsTheFilesIdentity) {
    CoinFile file(path_);
    // Mode bits.
    Put(path_, FormatCoinText(100, 1, 1));
    std::filesystem::permissions(
        path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(file.Write(200, 1, 1));
    EXPECT_EQ(Info(path_).st_mode & 07777, 0600u);
    EXPECT_EQ(file.Read().Machine.Coins, 200);

    // A hard link stays one file under both names.
    const std::filesystem::path other = directory_ / "backup.dat";
    std::filesystem::create_hard_link(path_, other);
    EXPECT_FALSE(file.Write(300, 1, 1));
    EXPECT_EQ(Contents(other), FormatCoinText(300, 1, 1));
    EXPECT_EQ(Info(path_).st_ino, Info(other).st_ino);
    std::filesystem::remove(other);

    // A symbolic link, in or out of the directory, stays a link; its target is written.
    const std::filesystem::path outside = directory_ / "elsewhere";
    std::filesystem::create_directory(outside);
    const std::filesystem::path target = outside / "coins";
    std::filesystem::rename(path_, target);
    std::filesystem::create_symlink("elsewhere/coins", path_);
    EXPECT_FALSE(file.Write(400, 1, 1));
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(Contents(target), FormatCoinText(400, 1, 1));
    EXPECT_EQ(Info(target).st_mode & 07777, 0600u);
    // A dangling link gets its target created, as writing through it in place would.
    std::filesystem::remove(target);
    EXPECT_FALSE(file.Write(500, 1, 1));
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(Contents(target), FormatCoinText(500, 1, 1));

    // Owner and group, where this process may give them.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(file.Write(600, 1, 1));
        EXPECT_EQ(Info(target).st_uid, 65534u);
        EXPECT_EQ(Info(target).st_gid, 65534u);
        EXPECT_EQ(Contents(target), FormatCoinText(600, 1, 1));
    }
    EXPECT_EQ(Entries(), 2);  // the link and the other directory; no temporary file
}

TEST_F(CoinFileOnDisk, AReadOnlyFileOrDirectory) {
    CoinFile file(path_);
    Put(path_, FormatCoinText(100, 1, 1));
    // A directory that refuses new files: the file itself is written in place.
    std::filesystem::permissions(
        directory_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(file.Write(200, 1, 1));
    EXPECT_EQ(file.Read().Machine.Coins, 200);
    if (::geteuid() == 0) {
        return;  // root passes every permission check below
    }
    CoinFile absent(directory_ / "Other.dat");
    EXPECT_EQ(absent.Write(1, 1, 1).Kind, CoinErrorKind::AccessDenied);
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all);
    // A read-only file is the player's protection: refused, and its mode kept.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
    EXPECT_EQ(file.Write(300, 1, 1).Kind, CoinErrorKind::AccessDenied);
    EXPECT_EQ(file.Read().Machine.Coins, 200);
    EXPECT_EQ(Info(path_).st_mode & 07777, 0400u);
}

TEST_F(CoinFileOnDisk, AFailedWriteKeepsThePreviousFileAndOneTemporaryAtMost) {
    CoinFile file(path_);
    ASSERT_FALSE(file.Write(777, 2, 3));
    CoinFile elsewhere(directory_ / "missing" / "Coin.dat");
    EXPECT_EQ(elsewhere.Write(1, 1, 1).Kind, CoinErrorKind::FileNotFound);
    // A write stopped part-way (here by a file-size limit, as a full disk would) leaves the old
    // coins whole and no temporary file.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const CoinError error = file.Write(123456, 2, 3);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(error.Kind, CoinErrorKind::DiskFull);
    EXPECT_EQ(CoinErrorText(error), "I/O エラー (28)");
    EXPECT_EQ(file.Read().Machine.Coins, 777);
    EXPECT_TRUE(file.Read().Machine.CheckPassed);
    EXPECT_EQ(Entries(), 1);
    // A temporary file left by a killed save is reused, never joined by another.
    Put(CoinFile::TemporaryPath(path_), "12");
    EXPECT_FALSE(file.Write(888, 2, 3));
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(file.Read().Machine.Coins, 888);
}

}  // namespace
}  // namespace pokoran::storage
