/*
 * Checks which clip is heard when several things happen in one tick. Requests share a single
 * field, the state's SoundCue, so a later one replaces an earlier one, and the sound step after
 * the tick plays what is left and clears it. Most cases run through a GameForm with a headless
 * display and a headless sound that records the clips played; the last test drives the bare tick
 * and the sound step separately. In each test a first tick has to draw the outcome before a game
 * can be set up or a bet made.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/game_form.h"
#include "machine/key_handler.h"
#include "machine/start_up.h"
#include "machine/tick.h"
#include "platform/headless.h"
#include "storage/memory_coin_store.h"
#include "support/state_printer.h"

namespace pokoran {
namespace {

// Offset already equals StopOffset while the reel is still Stopping, so the next tick brings it to
// rest and requests its stop voice.
void Landing(TReel& reel) {
    reel.State = ReelStates::Stopping;
    reel.Speed = 4;
    reel.StopOffset = reel.Offset = 150;
}
void Resting(TReel& reel) {
    reel.State = ReelStates::Stopped;
    reel.Speed = 0;
    reel.StopOffset = reel.Offset = 110;
}
// The two offsets differ and StopTime is far off, which keeps this reel turning through the tick
// under test.
void Spinning(TReel& reel) {
    reel.State = ReelStates::Spinning;
    reel.Speed = 13;
    reel.Offset = 200;
    reel.StopOffset = 70;
    reel.StopTime = 100000;
}

// A game in progress: reels as `setup` leaves them, then one tick.
struct Case {
    const char* What;
    // Runs after the outcome draw and before the keys, directly on the form's state.
    std::function<void(MachineState&)> Setup;
    // Pressed one after another with no tick between them, so that their requests compete for the
    // same tick.
    std::vector<std::uint16_t> KeysBefore;
    std::vector<SoundCues> Heard;  // clips started by the tick
};

// Every reel stopped but `landing`, which lands this tick; stop orders all given.
std::function<void(MachineState&)> LastReelLands(int landing, int reach, int payout) {
    // Captures by value, because the returned function is called after the parameters are gone.
    // Reels are numbered from 1.
    return [=](MachineState& s) {
        for (int i = 1; i <= ReelCount; ++i) {
            i == landing ? Landing(s.Reels[i]) : Resting(s.Reels[i]);
        }
        s.SpinPhase = 4;
        s.Reach = reach;
        s.PendingPayout = payout;
    };
}

TEST(SoundCues, EachTickIsHeardAsItsLastRequest) {
    const Case cases[] = {
        {"a bet", [](MachineState&) {}, {Keys::Space}, {SoundCues::Bet}},
        {"the fifth bet is heard as the start only",
         [](MachineState&) {},
         {Keys::Space, Keys::Space, Keys::Space, Keys::Space, Keys::Space},
         {SoundCues::Start}},
        {"reel 1 alone",
         [](MachineState& s) {
             Landing(s.Reels[1]);
             Spinning(s.Reels[2]);
             Spinning(s.Reels[3]);
             // SpinPhase runs one ahead of the reels ordered to stop: 2 with reel 1 stopping, 3
             // with reels 1 and 2, 4 with all three. A new case has to keep it in step with the
             // reel states.
             s.SpinPhase = 2;
         },
         {},
         {SoundCues::Reel1Stop}},
        {"reels 1 and 2 in one tick: reel 2's voice",
         [](MachineState& s) {
             Landing(s.Reels[1]);
             Landing(s.Reels[2]);
             Spinning(s.Reels[3]);
             s.SpinPhase = 3;
         },
         {},
         {SoundCues::Reel2Stop}},
        {"reels 1 and 2 in one tick on a reach: the reach voice",
         [](MachineState& s) {
             Landing(s.Reels[1]);
             Landing(s.Reels[2]);
             Spinning(s.Reels[3]);
             s.SpinPhase = 3;
             // The one difference from the case before: with a reach pending, the same two
             // landings give the reach voice instead of reel 2's.
             s.Reach = 1;
         },
         {},
         {SoundCues::Reach}},
        {"reel 2 on a reach of 0s", LastReelLands(2, 2, 0), {}, {SoundCues::MonkReach}},
        {"the last reel of a game without a win", LastReelLands(3, 0, 0), {}, {SoundCues::Reel3Stop}},
        {"a win replaces the last stop voice", LastReelLands(3, 0, 10), {}, {SoundCues::Win}},
        {"a win of 5", LastReelLands(3, 0, 5), {}, {SoundCues::Dung}},
        {"a win of 200 replaces reel 2's reach voice", LastReelLands(2, 2, 200), {}, {SoundCues::Monk}},
        {"reels 2 and 3 together, no win",
         [](MachineState& s) {
             Resting(s.Reels[1]);
             Landing(s.Reels[2]);
             Landing(s.Reels[3]);
             s.SpinPhase = 4;
         },
         {},
         {SoundCues::Reel3Stop}},
        {"Up twice in the menu",
         [](MachineState& s) { s.GameState = GameStates::Menu; },
         {Keys::Up, Keys::Up},
         {SoundCues::Menu}},
    };
    for (const Case& c : cases) {
        platform::HeadlessDisplay display(nullptr);
        platform::HeadlessSound sound(true);
        // 500 coins at Setting 4 and Mode 5, enough for the case that bets five times.
        storage::MemoryCoinStore coins(storage::FormatCoinText(500, 4, 5));
        GameForm form(display, sound, nullptr, coins);
        form.FormCreate(11);
        display.Initialize(true);
        form.DXTimer1Timer();  // the outcome draw
        ASSERT_EQ(form.State().GameState, GameStates::Play);
        // Nothing may have been heard so far, so whatever Played holds later comes from the tick
        // under test.
        ASSERT_TRUE(sound.Played().empty());
        c.Setup(form.State());
        for (const std::uint16_t key : c.KeysBefore) {
            form.FormKeyDown(key, 0);
        }
        form.DXTimer1Timer();
        // The sound records wave item numbers, so the expected cues are translated first.
        // Comparing whole lists also catches an extra clip.
        std::vector<int> heardItems;
        for (const SoundCues cue : c.Heard) {
            heardItems.push_back(WaveItemOf(cue));
        }
        EXPECT_EQ(sound.Played(), heardItems) << c.What;
        EXPECT_EQ(form.State().SoundCue, SoundCues::None) << c.What;
    }
}

TEST(SoundCues, WithoutADeviceNothingPlaysAndTheLastRequestWaits) {
    platform::HeadlessDisplay display(nullptr);
    platform::HeadlessSound sound(false);
    storage::MemoryCoinStore coins(storage::FormatCoinText(500, 4, 5));
    GameForm form(display, sound, nullptr, coins);
    form.FormCreate(11);
    display.Initialize(true);
    form.DXTimer1Timer();
    LastReelLands(3, 0, 5)(form.State());
    form.DXTimer1Timer();
    // The landing with 5 to pay requested its cue, but with no device the sound step did not take
    // it.
    EXPECT_EQ(form.State().SoundCue, SoundCues::Dung);
    // Further ticks must neither drop the waiting cue nor play it.
    for (int tick = 0; tick < 10; ++tick) {
        form.DXTimer1Timer();
    }
    EXPECT_EQ(form.State().SoundCue, SoundCues::Dung);
    EXPECT_TRUE(sound.Played().empty());
}

// The tick itself plays nothing: it reports the cue, and the host's sound step takes it only
// when the sound is ready and the tick got that far.
TEST(SoundCues, TheTickLeavesTheCueToTheHostsSoundStep) {
    MachineState state;
    FormCreate(state, 11, StoredMachine{500, 4, 5, 0, true});
    DXTimer1Timer(state);
    ASSERT_EQ(state.GameState, GameStates::Play);
    std::uint16_t key = Keys::Space;
    FormKeyDown(state, key, 0);

    TickReport report = DXTimer1Timer(state);
    EXPECT_TRUE(report.CueDue);
    EXPECT_EQ(report.PlayedItem, -1);
    EXPECT_EQ(state.SoundCue, SoundCues::Bet);
    // Passing false means the sound is not ready: the cue stays and PlayedItem remains -1, its
    // value for no clip. The same report can then be used again with true, which plays the cue and
    // clears it.
    PlaySoundCue(state, report, false);
    EXPECT_EQ(state.SoundCue, SoundCues::Bet);
    EXPECT_EQ(report.PlayedItem, -1);
    PlaySoundCue(state, report, true);
    EXPECT_EQ(report.PlayedItem, WaveItemOf(SoundCues::Bet));
    EXPECT_EQ(state.SoundCue, SoundCues::None);

    // A Mode-8 draw thrown away ends its tick before the sound step.
    bool endedEarly = false;
    // Whether a draw is thrown away depends on the seed, so fresh machines are tried with seeds
    // from 1 up to 199 until one tick ends early.
    for (std::uint32_t seed = 1; seed < 200 && !endedEarly; ++seed) {
        MachineState draw;
        FormCreate(draw, seed, StoredMachine{500, 4, 8, 0, true});
        // Planted by hand, so that it shows afterwards whether the sound step took it.
        draw.SoundCue = SoundCues::Menu;
        TickReport drawReport = DXTimer1Timer(draw);
        if (!drawReport.EndedEarly) {
            continue;
        }
        endedEarly = true;
        // CueDue is false, so even a ready sound leaves the planted cue alone.
        EXPECT_FALSE(drawReport.CueDue);
        PlaySoundCue(draw, drawReport, true);
        EXPECT_EQ(drawReport.PlayedItem, -1);
        EXPECT_EQ(draw.SoundCue, SoundCues::Menu);
    }
    // Without this check the test would pass without having tested anything if no seed ended
    // early.
    EXPECT_TRUE(endedEarly) << "no seed gave a thrown-away Mode-8 draw";
}

}  // namespace
}  // namespace pokoran
