#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "replay/replay_run.h"
#include "replay/run_file.h"
#include "replay/stream_lines.h"
#include "storage/coin_text.h"
#include "support/frames.h"
#include "support/lab_process.h"
#include "support/played_script.h"
#include "support/state_printer.h"

namespace pokoran::replay {
namespace {

struct Tick {
    MachineState State;
    int Played;
};

struct ReplayRun {
    std::vector<Tick> Ticks;  // Ticks[t - 1] is tick t
    ReplayResult Result;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ReplayRun Replay(const std::string& text) {
    ReplayRun run;
    ReplayOptions options;
    options.AfterTick = [&](std::int64_t, const GameForm& form, const platform::Surface&) {
        run.Ticks.push_back({form.State(), form.LastTick().PlayedItem});
    };
    std::string warnings;
    run.Result = RunReplay(ParseReplayScript(text), options, warnings);
    return run;
}

ReplayRun ReplayData(const char* name) {
    return Replay(ReadFile(std::string(POKORAN_TEST_DATA_DIR) + "/" + name));
}

int RunLab(const std::string& arguments, std::string& out) {
    return testing::RunLab(arguments, out, true);
}

std::string WriteScript(const std::string& text) {
    char name[] = "/tmp/pokoran-script-XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    ::close(fd);
    std::ofstream(name) << text;
    return name;
}

TEST(Replay, TraceLineAndEndLineFormat) {
    // Seed 0 worked by hand: rest offsets 30, 30, 270; the draw gives positions 1 1 4 and stop
    // times 31, 52, 62, and the attempt stands.
    const std::string script = WriteScript("seed 0\nmachine 100 3 5\nticks 1\n");
    std::string out;
    ASSERT_EQ(RunLab("replay " + script + " --trace", out), 0);
    EXPECT_EQ(out,
              "1 gs=2 sp=0 coins=100 bet=0 last=0 fc=0 pay=0 win=0 set=3 mode=5 reach=0 "
              "flash=0 cur=0 pw=0 debug=0 lamps=0,2,4,6,8 hit=0,0,0,0,0 r1=30,0,0,1,30,31,0 "
              "r2=30,0,0,1,30,52,0 r3=270,0,0,4,150,62,0 cue=0 played=-1 rng=352239543\n"
              "end ticks=1 reason=ticks coins=100 set=3 mode=5\n");
    ASSERT_EQ(RunLab("replay " + script, out), 0);
    EXPECT_EQ(out, "end ticks=1 reason=ticks coins=100 set=3 mode=5\n");
    std::remove(script.c_str());
}

TEST(Replay, MalformedScriptsNameTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"seed 1\n\nkey 0 space\n", "line 3"},
        {"# fine\nticks -1\n", "line 2"},
        {"key 3 spcae\n", "line 1"},
        {"key 3 space+meta\n", "line 1"},
        {"seed 4294967296\n", "line 1"},
        {"machine 1 2\n", "line 1"},
        {"ticks 5\nticks 6\n", "line 2"},
        {"jump 4\n", "line 1"},
        {"machine 100 2147483648 1\n", "SETTING must be a whole number"},
    };
    for (const auto& [text, line] : cases) {
        const std::string script = WriteScript(text);
        std::string out;
        EXPECT_EQ(RunLab("replay " + script, out), 2) << text;
        EXPECT_NE(out.find(line), std::string::npos) << out;
        std::remove(script.c_str());
    }
    std::string out;
    EXPECT_EQ(RunLab("replay /nonexistent/script", out), 2);
}

// The whole text is split into lines as a stream's getline reads them: the module parses
// text, the lab reads a file.
TEST(Replay, ParsedTextHasTheLinesAStreamReads) {
    for (const std::string text :
         {"seed 5\r\nkey 3 space\r\nticks 9", "\n\nticks 2\n\nkey 1 enter\n\n",
          "key 2 f1 # last\nkey 2 space", ""}) {
        const ReplayScript parsed = ParseReplayScript(text);
        std::istringstream stream(text);
        StreamLines lines(stream);
        StreamedScript streamed(lines);
        EXPECT_EQ(parsed.Seed, streamed.Header().Seed) << text;
        EXPECT_EQ(parsed.Ticks, streamed.Header().Ticks) << text;
        std::vector<std::pair<std::int64_t, int>> keys;
        for (const ScriptKey& key : parsed.Keys) {
            keys.emplace_back(key.Tick, key.Line);
        }
        std::vector<std::pair<std::int64_t, int>> streamedKeys;
        while (const std::optional<ScriptKey> key = streamed.Next()) {
            streamedKeys.emplace_back(key->Tick, key->Line);
        }
        EXPECT_EQ(keys, streamedKeys) << text;
    }
    const std::pair<const char*, const char*> bad[] = {
        {"seed 1\n\n\nkey 0 space", "line 4: "},
        {"ticks 1\r\nnosound 2\r\n", "line 2: "},
    };
    for (const auto& [text, line] : bad) {
        try {
            ParseReplayScript(text);
            ADD_FAILURE() << text;
        } catch (const ScriptError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(line)) << error.what();
        }
    }
}

// The game plays whatever Setting and Mode its coin file holds, so the lab replays them too.
TEST(Replay, AMachineOutsideTheUsualRangesPlaysItsFirstGame) {
    const ReplayRun run = Replay(
        "seed 5\nmachine 100 9 99\nkey 30 space\nkey 30 space\nkey 30 space\nkey 30 space\n"
        "key 30 space\nticks 1000\n");
    ASSERT_EQ(run.Ticks.size(), 1000u);
    const MachineState& ready = run.Ticks[28].State;  // tick 29
    EXPECT_EQ(ready.GameState, GameStates::Play);
    EXPECT_EQ(ready.Coins, 100);
    EXPECT_EQ(ready.Setting, 9);
    EXPECT_EQ(ready.Mode, 99);
    const auto over = std::find_if(run.Ticks.begin() + 30, run.Ticks.end(), [](const Tick& t) {
        return t.State.GameState == GameStates::Draw;
    });
    ASSERT_NE(over, run.Ticks.end()) << "the first game did not end";
    EXPECT_EQ(over->State.Coins, 95 + over->State.WinDisplay);
    EXPECT_EQ(over->State.Setting, 9);

    // Values whose check divisor is 0 or -1 fit no valid coin file.
    std::int32_t check = 0;
    std::int32_t setting = 0;
    while (storage::CoinCheckValue(100, setting, 0, check)) {
        --setting;
    }
    const std::string script = WriteScript("machine 100 " + std::to_string(setting) + " 0\n");
    std::string out;
    EXPECT_EQ(RunLab("replay " + script, out), 2);
    EXPECT_NE(out.find("line 1: no valid coin file"), std::string::npos) << out;
    std::remove(script.c_str());
}

TEST(Replay, KeysAfterTheLastTickAndEscapeAtOnce) {
    // Keys sort by tick; a key for tick N + 1 still runs, later ones are ignored.
    const ReplayRun quit = Replay("machine 100 1 1\nkey 1 escape\n");
    EXPECT_TRUE(quit.Result.Escaped);
    EXPECT_EQ(quit.Result.TicksRun, 0);
    EXPECT_EQ(quit.Result.Final.Coins, 90);

    const std::string script =
        WriteScript("machine 100 1 1\nkey 9 escape\nkey 3 escape\nticks 2\n");
    std::string out;
    ASSERT_EQ(RunLab("replay " + script, out), 0);
    EXPECT_NE(out.find("warning: line 2"), std::string::npos) << out;
    EXPECT_NE(out.find("end ticks=2 reason=escape coins=90 set=1 mode=1"), std::string::npos);
    std::remove(script.c_str());
}

TEST(Replay, AStreamedScriptRunsAsTheParsedOneFromAFileOrAPipe) {
    // Directives after keys, a comment on a key line, two keys on one tick, an Escape.
    const std::string inOrder =
        "seed 77\nkey 2 space\nkey 2 space # two at once\nmachine 300 4 5\nkey 5 enter\n"
        "  key 60 f1\nnosound\nkey 61 down\nkey 62 down\nkey 63 down\nkey 64 down\n"
        "key 65 space\nticks 400\n";
    std::istringstream stream(inOrder);
    StreamLines streamLines(stream);
    StreamedScript streamed(streamLines);
    EXPECT_TRUE(streamed.KeysStreamable());
    EXPECT_EQ(streamed.Header().Seed, 77u);
    EXPECT_EQ(streamed.Header().Ticks, 400);
    EXPECT_TRUE(streamed.Header().NoSound);
    EXPECT_TRUE(streamed.Header().Keys.empty());
    std::vector<int> lines;
    while (const std::optional<ScriptKey> key = streamed.Next()) {
        lines.push_back(key->Line);
    }
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 5, 6, 8, 9, 10, 11, 12}));

    std::string parsedTrace;
    std::string warnings;
    ReplayOptions options;
    options.Trace = [&parsedTrace](std::string_view line) {
        parsedTrace += line;
        parsedTrace += '\n';
    };
    const ReplayResult parsed = RunReplay(ParseReplayScript(inOrder), options, warnings);
    EXPECT_TRUE(parsed.Escaped);
    const std::string expected = parsedTrace + EndLine(parsed) + "\n";

    // The same keys out of order are parsed whole, and sort to the same run.
    const std::string outOfOrder =
        "seed 77\nmachine 300 4 5\nnosound\nkey 65 space\nkey 5 enter\nkey 2 space\n"
        "key 2 space\nkey 60 f1\nkey 61 down\nkey 62 down\nkey 63 down\nkey 64 down\n"
        "ticks 400\n";
    std::istringstream unsorted(outOfOrder);
    StreamLines unsortedLines(unsorted);
    EXPECT_FALSE(StreamedScript(unsortedLines).KeysStreamable());
    for (const std::string& text : {inOrder, outOfOrder}) {
        const std::string script = WriteScript(text);
        for (const std::string& input : {script, "/dev/stdin < " + script}) {
            std::string out;
            EXPECT_EQ(RunLab("replay --trace " + input, out), 0);
            EXPECT_EQ(out, expected) << input;
        }
        std::remove(script.c_str());
    }
}

TEST(Replay, NoCoinFileMakesANewMachineWithFiftyCoins) {
    const ReplayRun run = Replay("seed 77\nticks 3\n");
    const MachineState& first = run.Ticks[0].State;
    EXPECT_EQ(first.GameState, GameStates::Draw);
    EXPECT_EQ(first.Coins, 50);
    EXPECT_GE(first.Setting, 1);
    EXPECT_LE(first.Setting, 8);
    EXPECT_GE(first.Mode, 3);
    EXPECT_LE(first.Mode, 7);
    for (int i = 1; i <= ReelCount; ++i) {
        EXPECT_EQ((first.Reels[i].Offset - 30) % 40, 0);
    }
}

TEST(Replay, TwoHundredWinWithTheCrawlingThirdReel) {
    const ReplayRun run = ReplayData("win_200_crawl.replay");
    const auto& ticks = run.Ticks;
    ASSERT_EQ(ticks.size(), 560u);
    // The fifth Space starts at once and is heard as the start clip, not the bet.
    const MachineState& start = ticks[4].State;
    EXPECT_EQ(start.Bet, 5);
    EXPECT_EQ(start.Coins, 995);
    EXPECT_EQ(ticks[4].Played, WaveItemOf(SoundCues::Start));
    EXPECT_EQ(start.PendingPayout, 200);
    EXPECT_EQ(start.Reach, 2);
    EXPECT_EQ(start.Mode, 1);

    int order2 = 0, settle = 0, land[4] = {};
    for (std::size_t t = 5; t < ticks.size(); ++t) {
        const MachineState& now = ticks[t].State;
        const MachineState& before = ticks[t - 1].State;
        if (before.SpinPhase == 2 && now.SpinPhase == 3)
            order2 = static_cast<int>(t);
        for (int i = 1; i <= ReelCount; ++i) {
            if (before.Reels[i].State != ReelStates::Stopped &&
                now.Reels[i].State == ReelStates::Stopped) {
                land[i] = static_cast<int>(t);
            }
        }
        if (before.SpinPhase < 6 && now.SpinPhase == 6)
            settle = static_cast<int>(t);
    }
    ASSERT_GT(order2, 0);
    // Reel 2's order gives the slow reel its chance; from then on reel 3 crawls 1 px a tick.
    EXPECT_EQ(ticks[order2].State.Reels[3].Speed, 1);
    for (int t = order2 + 1; t < land[3]; ++t) {
        EXPECT_EQ(ticks[t].State.Reels[3].Speed, 1);
    }
    // Stop voices in landing order; reel 2 on a reach of 0s is the second sting.
    EXPECT_EQ(ticks[land[1]].Played,
              WaveItemOf(land[1] == land[2] ? SoundCues::MonkReach : SoundCues::Reel1Stop));
    EXPECT_EQ(ticks[land[2]].Played, WaveItemOf(SoundCues::MonkReach));
    // The last reel to land is not heard: the fanfare replaces it.
    ASSERT_EQ(settle, std::max({land[1], land[2], land[3]}));
    EXPECT_EQ(ticks[settle].Played, WaveItemOf(SoundCues::Monk));
    EXPECT_LE(settle - 4, 451);
    const MachineState& settled = ticks[settle].State;
    EXPECT_EQ(settled.WinDisplay, 200);
    EXPECT_EQ(settled.BoardFlash, 1);
    EXPECT_EQ(settled.Reels[3].Offset, settled.Reels[3].StopOffset);
    // One coin per tick from the settlement tick on, then back to the draw.
    for (int k = 0; k < 200; ++k) {
        EXPECT_EQ(ticks[settle + k].State.Coins, 995 + k + 1);
    }
    EXPECT_EQ(ticks[settle + 199].State.GameState, GameStates::Play);
    EXPECT_EQ(ticks[settle + 200].State.GameState, GameStates::Draw);
    EXPECT_EQ(ticks[settle + 200].State.Coins, 1195);
    // The flashing board and the winning lamp outlive the game until the next bet.
    EXPECT_EQ(ticks.back().State.BoardFlash, 1);
    const auto& hit = ticks.back().State.LineHit;
    EXPECT_EQ(hit[1] + hit[2] + hit[3] + hit[4] + hit[5], 1);
    EXPECT_EQ(hit, start.LineHit);
}

TEST(Replay, ReachWinAndTheDelayedThirdReel) {
    const ReplayRun run = ReplayData("reach_win.replay");
    const auto& ticks = run.Ticks;
    const MachineState& start = ticks[4].State;
    EXPECT_EQ(start.Reach, 1);
    EXPECT_EQ(start.PendingPayout, 50);
    // Reel 3's stop time carries the 40-tick reach delay: it is at least 100.
    EXPECT_GE(start.Reels[3].StopTime, 100);
    EXPECT_LE(start.Reels[3].StopTime, 129);
    int land2 = 0, settle = 0;
    for (std::size_t t = 5; t < ticks.size(); ++t) {
        if (ticks[t - 1].State.Reels[2].State != ReelStates::Stopped &&
            ticks[t].State.Reels[2].State == ReelStates::Stopped) {
            land2 = static_cast<int>(t);
        }
        if (ticks[t - 1].State.SpinPhase < 6 && ticks[t].State.SpinPhase == 6) {
            settle = static_cast<int>(t);
        }
    }
    ASSERT_GT(land2, 0);
    ASSERT_GT(settle, land2);
    EXPECT_EQ(ticks[land2].Played, WaveItemOf(SoundCues::Reach));  // not reel 2's voice
    EXPECT_EQ(ticks[settle].Played, WaveItemOf(SoundCues::Win));   // not reel 3's voice
    // Reel 3's order comes only once FrameCount has passed its stop time.
    int order3 = 0;
    for (std::size_t t = 5; t < ticks.size(); ++t) {
        if (ticks[t - 1].State.SpinPhase == 3 && ticks[t].State.SpinPhase == 4) {
            order3 = static_cast<int>(t);
        }
    }
    EXPECT_GT(ticks[order3 - 1].State.FrameCount, start.Reels[3].StopTime);
    EXPECT_EQ(ticks[order3].State.FrameCount - 1, ticks[order3 - 1].State.FrameCount);
}

TEST(Replay, MenuTourPasswordAndChangeOfMachine) {
    const ReplayRun run = ReplayData("menu_tour.replay");
    const auto& t = run.Ticks;  // t[k - 1] is the state after tick k
    EXPECT_EQ(t[4].State.GameState, GameStates::Menu);
    EXPECT_EQ(t[4].Played, WaveItemOf(SoundCues::Menu));
    EXPECT_EQ(t[5].State.MenuCursor, 3);
    EXPECT_EQ(t[6].State.GameState, GameStates::Password);
    EXPECT_EQ(t[6].State.PasswordCoins, 101);
    EXPECT_EQ(t[6].State.Coins, 50);
    EXPECT_EQ(t[8].State.GameState, GameStates::Password);  // F1 does nothing here
    EXPECT_EQ(t[9].State.GameState, GameStates::Menu);
    EXPECT_EQ(t[10].State.MenuCursor, 2);
    // Change machine: 50 * 0.8 = 40, which the new-machine tick raises to 50.
    EXPECT_EQ(t[11].State.GameState, GameStates::Draw);
    EXPECT_EQ(t[11].State.Coins, 50);
    EXPECT_EQ(t[11].State.LastBet, 0);
    EXPECT_EQ(t[11].State.WinDisplay, 0);
    // The menu columns scrolled i pixels per menu tick (5, 6, 10, 11) and froze elsewhere.
    EXPECT_EQ(t[11].State.Reels[1].MenuOffset, 4);
    EXPECT_EQ(t[11].State.Reels[3].MenuOffset, 12);
    EXPECT_TRUE(run.Result.Escaped);
    EXPECT_EQ(run.Result.TicksRun, 39);
    EXPECT_EQ(run.Result.Final.Coins, 45);
}

}  // namespace
}  // namespace pokoran::replay

namespace pokoran::replay {
namespace {

// The lab runs the ranking's checks on a run file: the end line's COIN is what it verifies.
TEST(Verify, ARunFileIsCheckedAsTheRankingChecksIt) {
    const SegmentStart start{31337, StoredMachine{500, 2, 4, 0, false}};
    testing::PlayStyle style;
    style.Games = 12;
    const std::string script = testing::PlayedScript(start, style);
    std::string out;
    const std::string scriptFile = WriteScript(script);
    ASSERT_EQ(RunLab("replay " + scriptFile, out), 0);
    std::remove(scriptFile.c_str());
    const auto at = out.find("password_coins=");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string coins = out.substr(at + 15, out.find('\n', at) - at - 15);

    RunFile run;
    run.Segments = {{start, script, 1.0e9, 1.0e9 + 3600}};
    const std::string honest = WriteScript(RunFileJson(run));
    ASSERT_EQ(RunLab("verify " + honest + " --luck", out), 0) << out;
    EXPECT_NE(out.find("segment 1: verified: COIN " + coins + ","), std::string::npos) << out;
    EXPECT_NE(out.find("luck: beats"), std::string::npos) << out;

    run.Segments[0].ReceivedAt = 1.0e9 + 1;  // an hour's play in a second
    const std::string hurried = WriteScript(RunFileJson(run));
    EXPECT_EQ(RunLab("verify " + hurried, out), 1);
    EXPECT_NE(out.find("refused (faster_than_play)"), std::string::npos) << out;
    EXPECT_EQ(RunLab("verify " + hurried + " --real-time-factor 0", out), 0) << out;
    EXPECT_EQ(RunLab("verify " + scriptFile, out), 2);  // gone, and not a run file anyway
    for (const std::string& file : {honest, hurried}) {
        std::remove(file.c_str());
    }
}

}  // namespace
}  // namespace pokoran::replay

namespace pokoran::replay {
namespace {

// A shot drawn from the state before its frame is the picture a run drawing every frame shows:
// on every screen, after keys, over the new-machine ticks that draw nothing.
TEST(Replay, AShotAtALateTickDrawsOnlyItsFrame) {
    testing::PlayStyle style;
    style.Games = 8;
    const std::string played =
        testing::PlayedScript(SegmentStart{77, StoredMachine{60, 2, 8, 0, false}}, style);
    for (const std::string& text : {testing::ReadTestData("menu_tour.replay"), played}) {
        const ReplayScript script = ParseReplayScript(text);
        std::map<std::int64_t, std::vector<platform::Colour>> drawn;
        testing::ReplayFrames(text, [&](const testing::ReplayFrame& frame) {
            if (frame.Tick % 11 == 1 || frame.Tick == script.Ticks) {
                drawn[frame.Tick] = frame.Shown.Pixels();
            }
        });
        ASSERT_GT(drawn.size(), 3u);
        ReplayOptions options;
        options.MakeCanvas = platform::CreateBuiltInGlyphCanvas;
        for (const auto& [tick, pixels] : drawn) {
            std::string warnings;
            const std::optional<platform::Surface> shot =
                ShotAfter(script, tick, options, warnings);
            ASSERT_TRUE(shot) << "tick " << tick;
            EXPECT_TRUE(shot->Pixels() == pixels) << "tick " << tick;
        }
        std::string warnings;
        EXPECT_FALSE(ShotAfter(script, script.Ticks + 1, options, warnings));
    }
}

}  // namespace
}  // namespace pokoran::replay
