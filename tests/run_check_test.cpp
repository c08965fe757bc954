/*
 * Plays scripted games from a fixed start and checks what the replay code concludes from them.
 * Played makes a script, CheckSegment judges it against a start, and the verdict feeds the rest:
 * its End becomes the next segment's start for CheckRun, and its Script and PassCoins go to
 * CheckLuck. An empty verdict code stands for acceptance throughout. The run file test stands
 * apart and only takes segments through JSON and back.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "replay/luck_check.h"
#include "replay/replay_run.h"
#include "replay/run_check.h"
#include "replay/run_file.h"
#include "support/played_script.h"

namespace pokoran::replay {
namespace {

// The 1000 stored coins are the base of the sums below, and a script whose own start lines
// disagree with this start is refused.
const SegmentStart Start{4242, StoredMachine{1000, 3, 5, 0, false}};

// A cheatEvery of 0 is ordinary play. With openPassword false the script never reaches the
// password screen, which CheckSegment needs in order to rank it.
std::string Played(int games, int cheatEvery = 0, bool openPassword = true) {
    testing::PlayStyle style;
    style.Games = games;
    style.CheatEvery = cheatEvery;
    style.OpenPassword = openPassword;
    return testing::PlayedScript(Start, style);
}

TEST(SegmentCheck, AnHonestSegmentIsRankedByTheCoinItsPasswordScreenShowed) {
    const std::string script = Played(40);
    const SegmentVerdict verdict = CheckSegment(Start, script);
    ASSERT_TRUE(verdict.Accepted()) << verdict.Code << ": " << verdict.Message;

    std::string warnings;
    // RunReplay is given no start, so this second opinion depends on the start lines inside the
    // script itself.
    const ReplayResult lab = RunReplay(ParseReplayScript(script), ReplayOptions{}, warnings);
    ASSERT_EQ(lab.Final.GameState, GameStates::Password);
    EXPECT_EQ(verdict.PassCoins, lab.Final.PasswordCoins);
    EXPECT_EQ(verdict.End.Coins, lab.Final.Coins);  // halved by the screen
    EXPECT_EQ(verdict.Games.size(), 40u);
    const Counter counter = CountGames(verdict.Games);
    // 200 coins over 40 games is 5 a game.
    EXPECT_EQ(counter.CoinsIn, 200);
    // What was won and bet is what the machine gained before the screen halved it.
    EXPECT_EQ(1000 + counter.CoinsOut - counter.CoinsIn, *verdict.PassCoins);
    EXPECT_EQ(Slump(verdict.Games).back(), *verdict.PassCoins - 1000);
}

// A script's key and tick lines, without the start it was played from.
std::string KeysOnly(const std::string& script) {
    std::istringstream lines(script);
    std::string keys;
    for (std::string line; std::getline(lines, line);) {
        // The seed and machine lines match none of these tests and so fall away. The newline is
        // put back because getline removes it.
        if (line.starts_with("key") || line.starts_with("ticks") || line == "nosound") {
            keys += line + '\n';
        }
    }
    return keys;
}

TEST(SegmentCheck, RefusesWhatCannotBeRankedWithAStableCode) {
    const std::string honest = Played(5);
    const std::string keys = KeysOnly(honest);
    struct Case {
        const char* What;
        std::string Script;
        SegmentLimits Limits;
        const char* Code;
    };
    // Seed 1 contradicts 4242 and 99999 coins contradict 1000, so both are refused though their
    // keys are honest. Keys with no start lines contradict nothing and are accepted from the start
    // passed in.
    const Case cases[] = {
        {"a start the client made", "seed 1\n" + keys, {}, SegmentCodes::StartMismatch},
        {"another machine", "machine 99999 3 5\n" + keys, {}, SegmentCodes::StartMismatch},
        {"no password screen", Played(5, 0, false), {}, SegmentCodes::NoPasswordScreen},
        {"longer than a day's play", honest, {1000}, SegmentCodes::TooLong},
        {"not a script", "key x space\n", {}, SegmentCodes::ScriptInvalid},
        {"the keys without the start's lines", keys, {}, ""},
    };
    for (const Case& c : cases) {
        const SegmentVerdict verdict = CheckSegment(Start, c.Script, c.Limits);
        EXPECT_EQ(verdict.Code, c.Code) << c.What << ": " << verdict.Message;
    }
}

TEST(RunCheck, EachSegmentStartsWhereTheLastEndedAndTookAtLeastItsPlayingTime) {
    const std::string first = Played(10);
    const SegmentVerdict firstVerdict = CheckSegment(Start, first);
    ASSERT_TRUE(firstVerdict.Accepted());
    // The chain goes on from End, whose coins the password screen has already halved, not from
    // PassCoins.
    const SegmentStart next{77, firstVerdict.End};
    testing::PlayStyle style;
    style.Games = 10;
    const std::string second = testing::PlayedScript(next, style);
    const double minutes = firstVerdict.TicksRun / TicksPerSecond / 60;

    struct Case {
        const char* What;
        std::vector<RunSegment> Run;
        double Factor;
        std::vector<std::string> Codes;
    };
    const double t0 = 1.8e9;
    // In seconds, one more than the play itself. If play takes 300 seconds this is 301, and the
    // fast cases below arrive after 30.1: too soon at factor 1, enough at factor 10, because 30.1
    // times 10 still exceeds 300.
    const double played = 60 * minutes + 1;
    // The segment from elsewhere uses KeysOnly so that its script does not also contradict its own
    // substitute start; the broken chain is then the one thing wrong. It carries no times, and
    // that alone brings no refusal.
    const Case cases[] = {
        {"in time", {{Start, first, t0, t0 + played}, {next, second, t0, t0 + 3600}}, 1, {"", ""}},
        {"a second segment from elsewhere",
         {{Start, first, {}, {}},
          {SegmentStart{77, StoredMachine{5000, 1, 1}}, KeysOnly(second), {}, {}}},
         1,
         {"", SegmentCodes::BrokenChain}},
        {"ten times faster than play",
         {{Start, first, t0, t0 + played / 10}},
         1,
         {SegmentCodes::FasterThanPlay}},
        {"as fast, with the check off", {{Start, first, t0, t0 + played / 10}}, 0, {""}},
        {"as fast, allowed ten times the speed", {{Start, first, t0, t0 + played / 10}}, 10, {""}},
    };
    for (const Case& c : cases) {
        RunCheckOptions options;
        options.RealTimeFactor = c.Factor;
        const std::vector<SegmentVerdict> verdicts = CheckRun(c.Run, options);
        // A refused segment still yields a verdict, so the counts must agree before both lists are
        // indexed together.
        ASSERT_EQ(verdicts.size(), c.Codes.size()) << c.What;
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            EXPECT_EQ(verdicts[i].Code, c.Codes[i]) << c.What << ", segment " << i + 1;
        }
    }
}

TEST(RunFile, ReadsWhatItWritesAndSaysWhatIsWrong) {
    RunFile run;
    run.Id = 12;
    // The second segment lacks a machine and both times; these must come back as absent, not as
    // zeros.
    run.Segments = {{Start, "ticks 3\n", 1.5, 2.5}, {SegmentStart{9, std::nullopt}, "x", {}, {}}};
    const RunFile back = ParseRunFile(RunFileJson(run));
    EXPECT_EQ(back.Id, 12);
    ASSERT_EQ(back.Segments.size(), 2u);
    EXPECT_EQ(back.Segments[0].Start.Machine->Coins, 1000);
    EXPECT_EQ(back.Segments[0].ReceivedAt, 2.5);
    EXPECT_FALSE(back.Segments[1].Start.Machine);
    EXPECT_FALSE(back.Segments[1].IssuedAt);
    for (const char* bad : {"", "{}", R"({"segments": 3})", R"({"segments": [{"seed": 1}]})",
                            R"({"segments": [{"seed": 1, "machine": [1], "script": ""}]})"}) {
        EXPECT_THROW(ParseRunFile(bad), RunFileError) << bad;
    }
}

// A tool that knows the seed and starts games on chosen ticks ends beyond every replay at a
// person's timing; people's own play lands among them, now and then on top by luck alone.
TEST(LuckCheck, HoldsPlayThatChoseItsStartTicksAndPassesPeoples) {
    LuckOptions options;
    options.Replays = 60;
    // Plays 100 games in the given style and returns the ranked coins with the luck result. The
    // seed varies the player's style while the machine's start stays the same.
    auto check = [&](std::uint64_t seed, int cheatEvery) {
        testing::PlayStyle style;
        style.Games = 100;
        style.Seed = seed;
        style.CheatEvery = cheatEvery;
        const SegmentVerdict verdict = CheckSegment(Start, testing::PlayedScript(Start, style));
        EXPECT_TRUE(verdict.Accepted());
        return std::pair(*verdict.PassCoins,
                         CheckLuck(verdict.Script, *verdict.PassCoins, options));
    };
    int peopleHeld = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        const auto [coins, luck] = check(seed, 0);
        EXPECT_EQ(luck.Replays, 60);
        peopleHeld += luck.BeyondEvery() ? 1 : 0;
    }
    // A play that ranks at random among its 60 replays comes out on top about once in 61, so six
    // plays give about 0.1 on average; one is tolerated.
    EXPECT_LE(peopleHeld, 1);
    for (std::uint64_t seed : {1, 2}) {
        const auto [coins, luck] = check(seed, 1);
        EXPECT_TRUE(luck.BeyondEvery())
            << "tool " << seed << ": " << coins << ", best replay " << luck.Best;
    }
}

TEST(LuckCheck, StopsAtItsTickBudget) {
    const SegmentVerdict verdict = CheckSegment(Start, Played(20));
    ASSERT_TRUE(verdict.Accepted());
    LuckOptions options;
    // Replays differ in length from the played segment, so a budget of three segments' ticks may
    // end after two, three or four of them.
    options.TickBudget = 3 * verdict.TicksRun;
    const LuckResult luck = CheckLuck(verdict.Script, *verdict.PassCoins, options);
    EXPECT_GE(luck.Replays, 2);
    EXPECT_LE(luck.Replays, 4);
}

}  // namespace
}  // namespace pokoran::replay
