#include <gtest/gtest.h>

#include "machine/pass_number.h"
#include "ranking/core/rules.h"
#include "ranking/service/rate_limit.h"

namespace pokoran::ranking {
namespace {

std::variant<Submission, FormFault> Check(std::string name, std::string coins, std::string pass,
                                          std::string comment = "") {
    return CheckForm(Form{std::move(name), std::move(coins), std::move(pass), std::move(comment)});
}

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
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
        {"a UTF-8 surrogate", "\xed\xa0\x80", "7", pass7, "", false},
        {"sixteen emoji of two code units", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "7", pass7, "", true},
        {"sixteen letters with accents, decomposed", std::string(16, 'e') + "\u0301", "7", pass7,
         "", true},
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

TEST(CheckForm, NamesAreNormalisedAndMustBeSeenToBeTold) {
    const std::string pass7 = std::to_string(PassNumber(7));
    struct Case {
        const char* Why;
        std::string Name;
        std::optional<FormFault> Fault;  // none: accepted
    };
    const Case cases[] = {
        {"a plain name", "ポコ", std::nullopt},
        {"zero-width space inside", "po\u200Bko", FormFault::NameInvisible},
        {"only zero-width spaces", "\u200B\u200B", FormFault::NameEmpty},
        {"byte-order mark", "\uFEFFpoko", FormFault::NameInvisible},
        {"Hangul filler alone", "\u3164", FormFault::NameEmpty},
        {"Hangul fillers around a letter", "\u3164a\u3164", FormFault::NameInvisible},
        {"half-width Hangul filler", "a\uFFA0", FormFault::NameInvisible},
        {"Hangul choseong filler", "\u115Fa", FormFault::NameInvisible},
        {"right-to-left override", "\u202Eokop", FormFault::NameInvisible},
        {"directional isolates", "\u2066a\u2069", FormFault::NameInvisible},
        {"left-to-right mark", "a\u200E", FormFault::NameInvisible},
        {"word joiner", "a\u2060b", FormFault::NameInvisible},
        {"soft hyphen", "a\u00ADb", FormFault::NameInvisible},
        {"combining grapheme joiner", "a\u034Fb", FormFault::NameInvisible},
        {"blank Braille pattern", "\u2800", FormFault::NameEmpty},
        {"a tag character", "a\U000E0041", FormFault::NameInvisible},
        {"private use", "a\uE000", FormFault::NameInvisible},
        {"unassigned", "a\U0003FFFD", FormFault::NameInvisible},
        {"only spaces of other kinds", "\u2003\u2003", FormFault::NameEmpty},
        {"only a combining mark", "\u0301", FormFault::NameEmpty},
        {"two marks on one letter", "a\u0301\u0323", std::nullopt},
        {"three marks on one letter", "x\u0301\u0323\u0308", FormFault::NameStackedMarks},
        {"three marks, one of them composed away", "a\u0301\u0323\u0308", std::nullopt},
        {"fifteen marks on one letter", "a" + Repeated("\u0301", 15), FormFault::NameStackedMarks},
        {"an emoji with its presentation selector", "\u2764\uFE0F", std::nullopt},
        {"Vietnamese with two marks", "Nguy\u1EC5n", std::nullopt},
        {"seventeen characters counted as seen", std::string(17, 'a'), FormFault::NameTooLong},
    };
    for (const Case& c : cases) {
        const auto result = Check(c.Name, "7", pass7);
        if (c.Fault) {
            ASSERT_TRUE(std::holds_alternative<FormFault>(result)) << c.Why;
            EXPECT_EQ(std::get<FormFault>(result), *c.Fault) << c.Why;
        } else {
            EXPECT_TRUE(std::holds_alternative<Submission>(result)) << c.Why;
        }
    }
    // NFC: the decomposed and the composed spelling are one name.
    EXPECT_EQ(std::get<Submission>(Check("Jose\u0301", "7", pass7)).Name, "Jos\u00E9");
    // Comments are normalised too, and may hold what names may not, except stacks of marks.
    EXPECT_EQ(std::get<Submission>(Check("a", "7", pass7, "cafe\u0301 \U0001F44D\u200D")).Comment,
              "caf\u00E9 \U0001F44D\u200D");
    EXPECT_EQ(std::get<FormFault>(Check("a", "7", pass7, "q\u0301\u0301\u0301")),
              FormFault::CommentStackedMarks);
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
