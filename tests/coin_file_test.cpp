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
        EXPECT_EQ(read.Error, CoinErrors::None);
        EXPECT_TRUE(read.CheckPassed) << coins;
        EXPECT_EQ(read.Values.Coins, coins);
        EXPECT_EQ(read.Values.Setting, setting);
        EXPECT_EQ(read.Values.Mode, mode);
    }
}

TEST(CoinText, TokenizerCases) {
    const std::string check = std::to_string(CheckOf(120, 3, 5));
    struct Case {
        const char* name;
        std::string text;
        int error;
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
        EXPECT_EQ(read.Error, c.error) << c.name;
        EXPECT_EQ(read.CheckPassed, c.passes) << c.name;
        EXPECT_EQ(read.Values.Coins, c.coins) << c.name;
        EXPECT_EQ(read.Values.Setting, c.setting) << c.name;
        EXPECT_EQ(read.Values.Mode, c.mode) << c.name;
    }
}

TEST(CoinText, EditedCoinsFailTheCheck) {
    std::string text = ValidText(500, 2, 6);
    text[0] = '9';
    const CoinReadResult read = ParseCoinText(text);
    EXPECT_EQ(read.Error, CoinErrors::None);
    EXPECT_FALSE(read.CheckPassed);
}

TEST(CoinCheck, ZeroOrMinusOneDivisorFailsWithoutCrashing) {
    std::int32_t check = 0;
    constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t mode = -200; mode <= 0; ++mode) {
        const std::int32_t setting = -mode;
        // Some setting + mode + base reaches 0 and -1 on the way; none may trap.
        for (std::int32_t base = -150; base <= 0; ++base) {
            (void)CoinCheckValue(low, setting + base, mode, check);
        }
    }
    // The sum wraps like the 32-bit original rather than overflowing.
    EXPECT_TRUE(CoinCheckValue(low, 2147483647, 2147483647, check));
    // A file whose divisor is 0 or -1 never reads as valid.
    bool sawUndefined = false;
    for (std::int32_t setting = -300; setting <= 0; ++setting) {
        if (!CoinCheckValue(5, setting, 0, check)) {
            sawUndefined = true;
            const std::string text = "5\r\n" + std::to_string(setting) + "\r\n0\r\n0\r\n";
            EXPECT_FALSE(ParseCoinText(text).CheckPassed);
            EXPECT_FALSE(ParseCoinText(FormatCoinText(5, setting, 0)).CheckPassed);
        }
    }
    EXPECT_TRUE(sawUndefined);
}

TEST(CoinErrorMessage, FullStopUnlessTheTextEndsBeforeIt) {
    EXPECT_EQ(CoinErrorMessage(2), "ファイルが見つかりません.");
    EXPECT_EQ(CoinErrorMessage(3), "不正なファイル名です.");
    EXPECT_EQ(CoinErrorMessage(4), "オープンしたファイルが多すぎます.");
    EXPECT_EQ(CoinErrorMessage(5), "ファイルへのアクセスが拒否されました.");
    EXPECT_EQ(CoinErrorMessage(106), "入力値が数値ではありません.");
    EXPECT_EQ(CoinErrorMessage(28), "I/O エラー (28)");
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
    std::string Contents() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path directory_;
    std::filesystem::path path_;
};

TEST_F(CoinFileOnDisk, MissingFileThenWriteThenReadBack) {
    CoinFile file(path_);
    const CoinReadResult missing = file.Read();
    EXPECT_EQ(missing.Error, CoinErrors::FileNotFound);
    EXPECT_EQ(missing.Values.Coins, 0);

    EXPECT_EQ(file.Write(321, 6, 2), CoinErrors::None);
    EXPECT_EQ(Contents(), FormatCoinText(321, 6, 2));
    const CoinReadResult read = file.Read();
    EXPECT_EQ(read.Error, CoinErrors::None);
    EXPECT_TRUE(read.CheckPassed);
    EXPECT_EQ(read.Values.Coins, 321);

    // Nothing but the coin file is left in the directory.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory_)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(CoinFileOnDisk, AccessDeniedCases) {
    if (::geteuid() == 0) {
        // root ignores permission bits; only the directory case can be checked.
        std::filesystem::create_directory(path_);
        CoinFile file(path_);
        EXPECT_EQ(file.Read().Error, CoinErrors::AccessDenied);
        EXPECT_EQ(file.Write(1, 1, 1), CoinErrors::AccessDenied);
        return;
    }
    CoinFile file(path_);
    ASSERT_EQ(file.Write(100, 1, 1), CoinErrors::None);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
    EXPECT_EQ(file.Write(200, 1, 1), CoinErrors::AccessDenied);
    EXPECT_EQ(file.Read().Values.Coins, 100);
}

TEST_F(CoinFileOnDisk, AFailedWriteKeepsThePreviousFile) {
    CoinFile file(path_);
    ASSERT_EQ(file.Write(777, 2, 3), CoinErrors::None);
    // The temporary file cannot be created in a directory that does not exist.
    CoinFile elsewhere(directory_ / "missing" / "Coin.dat");
    EXPECT_EQ(elsewhere.Write(1, 1, 1), CoinErrors::FileNotFound);
    // A write stopped part-way (here by a file-size limit, as a full disk would) must leave
    // the old coins whole.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const int error = file.Write(123456, 2, 3);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(CoinErrorMessage(error), "I/O エラー (" + std::to_string(EFBIG) + ")");
    EXPECT_EQ(file.Read().Values.Coins, 777);
    EXPECT_TRUE(file.Read().CheckPassed);
}

}  // namespace
}  // namespace pokoran::storage
