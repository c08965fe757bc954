#include <gtest/gtest.h>

#include "app/game_form.h"
#include "machine/key_handler.h"
#include "platform/headless.h"
#include "storage/memory_coin_store.h"
#include "support/state_printer.h"

namespace pokoran {
namespace {

// Ticks until play begins; false if it has not within a generous bound (a fault, not a hang).
bool TickUntilPlay(GameForm& form) {
    for (int tick = 0; tick < 10000 && form.State().GameState != GameStates::Play; ++tick) {
        form.DXTimer1Timer();
    }
    return form.State().GameState == GameStates::Play;
}

class GameFormTest : public ::testing::Test {
  protected:
    GameFormTest() : coins_(storage::FormatCoinText(300, 4, 5)) {}

    platform::HeadlessDisplay display_{nullptr};
    platform::HeadlessSound sound_{true};
    storage::MemoryCoinStore coins_;
    GameForm form_{display_, sound_, nullptr, coins_};
};

TEST_F(GameFormTest, StartUpReadsTheCoinFileAndReportsAMissingOneAfterCreation) {
    EXPECT_EQ(form_.FormCreate(1), std::nullopt);
    EXPECT_EQ(form_.State().Coins, 300);
    EXPECT_EQ(form_.State().GameState, GameStates::Draw);

    storage::MemoryCoinStore missing;
    GameForm fresh(display_, sound_, nullptr, missing);
    const std::optional<CoinFileError> error = fresh.FormCreate(1);
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->what(), "ファイルが見つかりません");
    EXPECT_EQ(error->Detail().rfind("cannot read Coin.dat in memory: ", 0), 0u) << error->Detail();
    EXPECT_EQ(fresh.State().GameState, GameStates::NewMachine);
    EXPECT_EQ(fresh.State().Lamps[5], 8);
}

TEST_F(GameFormTest, ReelSurfacesLiveExactlyWhileTheDisplayIsInitialised) {
    form_.FormCreate(1);
    EXPECT_FALSE(form_.ReelSurfacesExist());
    form_.DXTimer1Timer();  // no display yet: nothing happens
    EXPECT_EQ(form_.State().GameState, GameStates::Draw);
    display_.Initialize(true);
    EXPECT_TRUE(form_.ReelSurfacesExist());
    form_.FinalizeDisplay();
    EXPECT_FALSE(form_.ReelSurfacesExist());
    EXPECT_EQ(coins_.Writes(), 1);
    form_.FinalizeDisplay();  // already finalised: nothing more is written
    EXPECT_EQ(coins_.Writes(), 1);
}

TEST_F(GameFormTest, ToggleWritesTheCoinsAndLeavesASpinningGameAlone) {
    form_.FormCreate(5);
    display_.Initialize(true);
    ASSERT_TRUE(TickUntilPlay(form_));
    for (int i = 0; i < 5; ++i)
        form_.FormKeyDown(Keys::Space, 0);
    for (int i = 0; i < 30; ++i)
        form_.DXTimer1Timer();
    const MachineState before = form_.State();

    form_.FormKeyDown(Keys::F2, ShiftKeys::Alt);
    EXPECT_EQ(coins_.Writes(), 1);
    EXPECT_FALSE(display_.FullScreen());
    EXPECT_TRUE(display_.Initialized());
    EXPECT_EQ(form_.State(), before);
    EXPECT_EQ(storage::ParseCoinText(*coins_.Text()).Machine.Coins, before.Coins);

    form_.FormKeyDown(Keys::F2, ShiftKeys::Alt);
    EXPECT_EQ(coins_.Writes(), 2);
    EXPECT_TRUE(display_.FullScreen());
}

TEST_F(GameFormTest, AFailedWriteAbandonsTheToggleUntilTheNextOne) {
    form_.FormCreate(5);
    display_.Initialize(true);
    form_.DXTimer1Timer();
    coins_.FailWrites(storage::CoinErrorFromErrno(EACCES));
    try {
        form_.FormKeyDown(Keys::F2, ShiftKeys::Alt);
        ADD_FAILURE() << "the failed write was not reported";
    } catch (const CoinFileError& error) {
        EXPECT_STREQ(error.what(), "ファイルへのアクセスが拒否されました");
        EXPECT_NE(error.Detail().find(": Permission denied"), std::string::npos);
    }
    EXPECT_FALSE(display_.Initialized());
    EXPECT_TRUE(form_.CoinsUnsaved());
    // Frozen: no tick runs while the display is finalised.
    const MachineState frozen = form_.State();
    form_.DXTimer1Timer();
    EXPECT_EQ(form_.State(), frozen);

    coins_.FailWrites({});
    EXPECT_NO_THROW(form_.FormKeyDown(Keys::F2, ShiftKeys::Alt));
    EXPECT_EQ(coins_.Writes(), 0);  // a finalised display writes nothing
    EXPECT_TRUE(display_.Initialized());
    EXPECT_FALSE(display_.FullScreen());
    EXPECT_TRUE(form_.CoinsUnsaved());  // the run's coins are still not on disk
    form_.FinalizeDisplay();
    EXPECT_FALSE(form_.CoinsUnsaved());
}

TEST_F(GameFormTest, CuesWaitWithoutSoundAndPlayAtTheEndOfTheNextTick) {
    platform::HeadlessDisplay quietDisplay(nullptr);
    platform::HeadlessSound silent(false);
    GameForm quiet(quietDisplay, silent, nullptr, coins_);
    quiet.FormCreate(5);
    quietDisplay.Initialize(true);
    ASSERT_TRUE(TickUntilPlay(quiet));
    quiet.FormKeyDown(Keys::Space, 0);
    quiet.DXTimer1Timer();
    EXPECT_EQ(quiet.State().SoundCue, SoundCues::Bet);
    EXPECT_TRUE(silent.Played().empty());

    form_.FormCreate(5);
    display_.Initialize(true);
    ASSERT_TRUE(TickUntilPlay(form_));
    form_.FormKeyDown(Keys::Space, 0);
    form_.FormKeyDown(Keys::Space, 0);
    EXPECT_TRUE(sound_.Played().empty());
    form_.DXTimer1Timer();
    EXPECT_EQ(sound_.Played(), std::vector<int>{WaveItemOf(SoundCues::Bet)});  // two bets, one clip
    EXPECT_EQ(form_.State().SoundCue, SoundCues::None);
}

// Opening the device is kept off the way to the first frame. A cue due in the first frame's
// own tick opens it at once (the sound-cue table starts every case there).
TEST_F(GameFormTest, TheSoundOpensOnceTheFirstFrameIsShown) {
    form_.FormCreate(5);
    display_.Initialize(true);
    for (int tick = 0; tick < 100 && display_.FlipCount() == 0; ++tick) {
        EXPECT_FALSE(sound_.Opened()) << "tick " << tick;  // outcome draws: no frame yet
        form_.DXTimer1Timer();
    }
    ASSERT_EQ(display_.FlipCount(), 1);
    EXPECT_TRUE(sound_.Opened());
}

TEST_F(GameFormTest, LostSurfacesAreRestoredBeforeTheTickRuns) {
    form_.FormCreate(5);
    display_.Initialize(true);
    ASSERT_TRUE(TickUntilPlay(form_));
    const int flips = display_.FlipCount();
    display_.LoseSurfaces();
    form_.DXTimer1Timer();
    EXPECT_EQ(display_.FlipCount(), flips + 1);
    EXPECT_TRUE(form_.ReelSurfacesExist());
}

TEST(ErrorBox, AFullStopFollowsUnlessTheTextEndsBeforeIt) {
    EXPECT_EQ(platform::WithFullStop("ファイルが見つかりません"), "ファイルが見つかりません.");
    EXPECT_EQ(platform::WithFullStop("I/O エラー (28)"), "I/O エラー (28)");
    EXPECT_EQ(platform::WithFullStop("x."), "x..");  // "." does not sort before itself
}

}  // namespace
}  // namespace pokoran
