#include <gtest/gtest.h>

#include "machine/pass_number.h"
#include "ranking/rate_limit.h"
#include "ranking/rules.h"

namespace pokoran::ranking {
namespace {

std::variant<Submission, std::string> Check(std::string name, std::string coins, std::string pass,
                                            std::string comment = "") {
    return CheckForm(Form{std::move(name), std::move(coins), std::move(pass), std::move(comment)});
}

TEST(PassCheck, AcceptsExactlyThePairsThePasswordScreenShows) {
    // Edge counts: none, small, the first products past 2^31, the largest count.
    for (const std::int32_t coins :
         {0, 1, 7, 101, 58040084, 58040085, 100000000, 2147483646, 2147483647}) {
        const std::int32_t shown = PassNumber(coins);  // what DrawPasswordScreen prints
        const std::string text = std::to_string(coins);
        EXPECT_TRUE(std::holds_alternative<Submission>(Check("a", text, std::to_string(shown))))
            << coins << " / " << shown;
        for (const std::int32_t wrong : {shown - 1, shown + 1, -shown - 1}) {
            EXPECT_FALSE(
                std::holds_alternative<Submission>(Check("a", text, std::to_string(wrong))))
                << coins << " / " << wrong;
        }
    }
    // With the default settings the large counts give negative numbers, minus sign included.
    if (PassMultiplier == 37 && PassAddend == 511 && PassModulus == 997) {
        EXPECT_TRUE(std::holds_alternative<Submission>(Check("a", "2147483647", "-9")));
        EXPECT_TRUE(std::holds_alternative<Submission>(Check("a", "100000000", "-56")));
        EXPECT_FALSE(std::holds_alternative<Submission>(Check("a", "100000000", "56")));
    }
}

TEST(CheckForm, RefusesWhatTheBoardCannotShow) {
    const std::string pass7 = std::to_string(PassNumber(7));
    struct Case {
        const char* Why;
        std::string Name, Coins, Pass, Comment;
        bool Accepted;
    };
    const Case cases[] = {
        {"plain", "太郎", "7", pass7, "", true},
        {"sixteen letters", std::string(16, 'x'), "7", pass7, "", true},
        {"sixteen characters of three bytes", "ポコランポコランポコランポコラン", "7", pass7, "",
         true},
        {"seventeen characters", "ポコランポコランポコランポコランポ", "7", pass7, "", false},
        {"spaces trimmed", "  　太郎　 ", " 7 ", " " + pass7, "  ", true},
        {"empty after trimming", " 　 ", "7", pass7, "", false},
        {"control character", "ta\x01ro", "7", pass7, "", false},
        {"line break inside", "ta\nro", "7", pass7, "", false},
        {"C1 control", "ta\xc2\x85ro", "7", pass7, "", false},
        {"broken UTF-8", "ta\xe3\x81", "7", pass7, "", false},
        {"overlong UTF-8", "\xc0\xbc", "7", pass7, "", false},
        {"comment of forty", "a", "7", pass7, std::string(40, 'c'), true},
        {"comment of forty-one", "a", "7", pass7, std::string(41, 'c'), false},
        {"comment on two lines", "a", "7", pass7, "a\r\nb", false},
        {"negative coins", "a", "-1", std::to_string(PassNumber(-1)), "", false},
        {"coins past 32 bits", "a", "2147483648", "0", "", false},
        {"coins with a plus", "a", "+7", pass7, "", false},
        {"coins not a number", "a", "7枚", pass7, "", false},
        {"pass not a number", "a", "7", "abc", "", false},
        {"pass empty", "a", "7", "", "", false},
    };
    for (const Case& c : cases) {
        const auto result = Check(c.Name, c.Coins, c.Pass, c.Comment);
        EXPECT_EQ(std::holds_alternative<Submission>(result), c.Accepted) << c.Why;
    }
    const auto trimmed = std::get<Submission>(Check("  　太郎　 ", " 7 ", pass7, " よし "));
    EXPECT_EQ(trimmed.Name, "太郎");
    EXPECT_EQ(trimmed.Comment, "よし");
    EXPECT_EQ(trimmed.Coins, 7);
}

TEST(Months, AreUtcCalendarMonths) {
    EXPECT_EQ(MonthOf(0), "1970-01");
    EXPECT_EQ(MonthOf(1798761599999), "2026-12");  // 2026-12-31 23:59:59.999 UTC
    EXPECT_EQ(MonthOf(1798761600000), "2027-01");
    EXPECT_EQ(MonthOf(951782400000), "2000-02");  // 2000-02-29, a leap day
    EXPECT_EQ(DateTimeOf(1798761599999), "2026-12-31 23:59");
    for (const char* good : {"2026-12", "1999-01"}) {
        EXPECT_TRUE(IsMonth(good)) << good;
    }
    for (const char* bad : {"2026-13", "2026-00", "2026-1", "2026/12", "all", "20261-2", ""}) {
        EXPECT_FALSE(IsMonth(bad)) << bad;
    }
}

TEST(RateLimiter, AllowsABurstThenTellsHowLongToWaitPerAddress) {
    RateLimiter limiter(6, 3);  // one token every ten seconds
    const auto start = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(limiter.Take("10.0.0.1", start)) << i;
    }
    EXPECT_EQ(limiter.Take("10.0.0.1", start), 10);
    EXPECT_FALSE(limiter.Take("10.0.0.2", start));  // another address has its own
    EXPECT_EQ(limiter.Take("10.0.0.1", start + std::chrono::seconds(4)), 6);
    EXPECT_FALSE(limiter.Take("10.0.0.1", start + std::chrono::seconds(10)));
    EXPECT_TRUE(limiter.Take("10.0.0.1", start + std::chrono::seconds(10)));
}

}  // namespace
}  // namespace pokoran::ranking
