#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/game_form.h"
#include "machine/key_handler.h"
#include "platform/headless.h"
#include "storage/memory_coin_store.h"

namespace pokoran {
namespace {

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
    std::function<void(MachineState&)> Setup;
    std::vector<std::uint16_t> KeysBefore;
    std::vector<int> Heard;  // wave items started by the tick
};

// Every reel stopped but `landing`, which lands this tick; stop orders all given.
std::function<void(MachineState&)> LastReelLands(int landing, int reach, int payout) {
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
        {"a bet", [](MachineState&) {}, {Keys::Space}, {0}},
        {"the fifth bet is heard as the start only",
         [](MachineState&) {},
         {Keys::Space, Keys::Space, Keys::Space, Keys::Space, Keys::Space},
         {1}},
        {"reel 1 alone",
         [](MachineState& s) {
             Landing(s.Reels[1]);
             Spinning(s.Reels[2]);
             Spinning(s.Reels[3]);
             s.SpinPhase = 2;
         },
         {},
         {8}},
        {"reels 1 and 2 in one tick: reel 2's voice",
         [](MachineState& s) {
             Landing(s.Reels[1]);
             Landing(s.Reels[2]);
             Spinning(s.Reels[3]);
             s.SpinPhase = 3;
         },
         {},
         {9}},
        {"reels 1 and 2 in one tick on a reach: the reach voice",
         [](MachineState& s) {
             Landing(s.Reels[1]);
             Landing(s.Reels[2]);
             Spinning(s.Reels[3]);
             s.SpinPhase = 3;
             s.Reach = 1;
         },
         {},
         {4}},
        {"reel 2 on a reach of 0s", LastReelLands(2, 2, 0), {}, {5}},
        {"the last reel of a game without a win", LastReelLands(3, 0, 0), {}, {10}},
        {"a win replaces the last stop voice", LastReelLands(3, 0, 10), {}, {2}},
        {"a win of 5", LastReelLands(3, 0, 5), {}, {3}},
        {"a win of 200 replaces reel 2's reach voice", LastReelLands(2, 2, 200), {}, {6}},
        {"reels 2 and 3 together, no win",
         [](MachineState& s) {
             Resting(s.Reels[1]);
             Landing(s.Reels[2]);
             Landing(s.Reels[3]);
             s.SpinPhase = 4;
         },
         {},
         {10}},
        {"Up twice in the menu",
         [](MachineState& s) { s.GameState = GameStates::Menu; },
         {Keys::Up, Keys::Up},
         {7}},
    };
    for (const Case& c : cases) {
        platform::HeadlessDisplay display(nullptr);
        platform::HeadlessSound sound(true);
        storage::MemoryCoinStore coins(storage::FormatCoinText(500, 4, 5));
        GameForm form(display, sound, nullptr, coins);
        form.FormCreate(11);
        display.Initialize(true);
        form.DXTimer1Timer();  // the outcome draw
        ASSERT_EQ(form.State().GameState, GameStates::Play);
        ASSERT_TRUE(sound.Played().empty());
        c.Setup(form.State());
        for (const std::uint16_t key : c.KeysBefore) {
            form.FormKeyDown(key, 0);
        }
        form.DXTimer1Timer();
        EXPECT_EQ(sound.Played(), c.Heard) << c.What;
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
    EXPECT_EQ(form.State().SoundCue, SoundCues::Dung);
    for (int tick = 0; tick < 10; ++tick) {
        form.DXTimer1Timer();
    }
    EXPECT_EQ(form.State().SoundCue, SoundCues::Dung);
    EXPECT_TRUE(sound.Played().empty());
}

}  // namespace
}  // namespace pokoran
