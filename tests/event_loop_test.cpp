// The message loop on SDL's dummy video driver: SDL key events reach the key handler, ticks
// run only while the display is initialised, and each way out ends the loop with the right
// coins.

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/event_loop.h"
#include "app/game_form.h"
#include "machine/machine_state.h"
#include "platform/headless.h"
#include "platform/sdl_display.h"
#include "storage/memory_coin_store.h"
#include "support/state_printer.h"

namespace pokoran {
namespace {

class NoText final : public platform::TextCanvas {
  public:
    void SetFontSize(int) override {}
    void SetFontColour(platform::Colour) override {}
    void SetBrushClear() override {}
    void SetBrushSolid(platform::Colour) override {}
    int TextWidth(std::string_view) override { return 0; }
    void TextOut(platform::Surface&, int, int, std::string_view) override {}
};

class EventLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        display_ = std::make_unique<platform::SdlDisplay>(std::make_unique<NoText>(),
                                                          platform::PresentPath::Surface);
        form_ = std::make_unique<GameForm>(*display_, sound_, nullptr, coins_);
        loop_ = std::make_unique<EventLoop>(*form_, *display_);
        form_->FormCreate(7);
    }
    void TearDown() override {
        loop_.reset();
        form_.reset();
        display_.reset();
        SDL_Quit();
    }

    void Key(SDL_Keycode key, Uint16 modifiers = KMOD_NONE, bool repeat = false) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        event.key.repeat = repeat ? 1 : 0;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void RunUntilPlay() {
        for (int i = 0; i < 1000 && form_->State().GameState != GameStates::Play; ++i) {
            ASSERT_TRUE(loop_->RunOnce());
        }
        ASSERT_EQ(form_->State().GameState, GameStates::Play);
    }

    platform::HeadlessSound sound_{true};
    storage::MemoryCoinStore coins_{storage::FormatCoinText(120, 3, 4)};
    std::unique_ptr<platform::SdlDisplay> display_;
    std::unique_ptr<GameForm> form_;
    std::unique_ptr<EventLoop> loop_;
};

TEST_F(EventLoopTest, NoTickRunsUntilTheDisplayIsInitialised) {
    const MachineState before = form_->State();
    EXPECT_TRUE(loop_->RunOnce());
    EXPECT_EQ(form_->State(), before);
    display_->Initialize(true);
    RunUntilPlay();
}

TEST_F(EventLoopTest, KeysAndTheirRepeatsReachTheKeyHandlerBeforeTheNextTick) {
    display_->Initialize(true);
    RunUntilPlay();
    Key(SDLK_SPACE);
    Key(SDLK_SPACE, KMOD_NONE, true);
    Key(SDLK_SPACE, KMOD_LSHIFT, true);
    EXPECT_TRUE(loop_->RunOnce());
    EXPECT_EQ(form_->State().Bet, 3);
    EXPECT_EQ(form_->State().Coins, 117);
    Key(SDLK_KP_ENTER);
    EXPECT_TRUE(loop_->RunOnce());
    EXPECT_NE(form_->State().SpinPhase, SpinPhases::BetweenGames);
}

TEST_F(EventLoopTest, AltF2SwitchesToTheWindowAndWritesTheCoins) {
    display_->Initialize(true);
    RunUntilPlay();
    Key(SDLK_F2);  // without Alt: nothing
    EXPECT_TRUE(loop_->RunOnce());
    EXPECT_TRUE(display_->FullScreen());
    Key(SDLK_F2, KMOD_RALT);
    EXPECT_TRUE(loop_->RunOnce());
    EXPECT_FALSE(display_->FullScreen());
    EXPECT_TRUE(display_->Initialized());
    EXPECT_EQ(coins_.Writes(), 1);
    EXPECT_EQ(coins_.Text(), storage::FormatCoinText(120, 3, 4));
}

TEST_F(EventLoopTest, F11IsAltF2AndNothingElse) {
    display_->Initialize(true);
    RunUntilPlay();
    Key(SDLK_SPACE);
    EXPECT_TRUE(loop_->RunOnce());
    const MachineState before = form_->State();
    for (const Uint16 modifiers : {KMOD_NONE, KMOD_LCTRL, KMOD_LALT}) {
        const bool wasFullScreen = display_->FullScreen();
        const int writes = coins_.Writes();
        Key(SDLK_F11, modifiers);
        ASSERT_TRUE(loop_->RunOnce());
        EXPECT_NE(display_->FullScreen(), wasFullScreen) << modifiers;
        EXPECT_TRUE(display_->Initialized());
        EXPECT_EQ(coins_.Writes(), writes + 1) << "the toggle writes the coins";
    }
    // The bet stands; only the tick's own fields have moved.
    EXPECT_EQ(form_->State().Bet, before.Bet);
    EXPECT_EQ(form_->State().Coins, before.Coins);
    EXPECT_EQ(form_->State().GameState, before.GameState);
    EXPECT_EQ(coins_.Text(), storage::FormatCoinText(119, 3, 4));
}

TEST_F(EventLoopTest, AFailedWriteDuringTheToggleLeavesTheDisplayDownUntilTheNextAltF2) {
    display_->Initialize(true);
    RunUntilPlay();
    coins_.FailWrites(storage::CoinErrorFromErrno(EACCES));
    Key(SDLK_F2, KMOD_LALT);
    EXPECT_TRUE(loop_->RunOnce());  // the error goes to a box (standard error here)
    EXPECT_FALSE(display_->Initialized());
    const MachineState frozen = form_->State();
    EXPECT_TRUE(loop_->RunOnce());
    EXPECT_EQ(form_->State(), frozen);
    coins_.FailWrites({});
    Key(SDLK_F2, KMOD_LALT);
    EXPECT_TRUE(loop_->RunOnce());
    EXPECT_TRUE(display_->Initialized());
    EXPECT_FALSE(display_->FullScreen());
    EXPECT_EQ(coins_.Writes(), 0);  // the finalised display had nothing to write
}

TEST_F(EventLoopTest, EscapeEndsTheLoopWithTheCoinsReducedAndNothingAfterIt) {
    display_->Initialize(true);
    RunUntilPlay();
    Key(SDLK_ESCAPE);
    Key(SDLK_SPACE);  // queued behind the quit: never handled
    EXPECT_FALSE(loop_->RunOnce());
    EXPECT_EQ(loop_->Quit(), QuitReason::Escape);
    EXPECT_EQ(form_->State().Coins, 108);
    EXPECT_EQ(form_->State().Bet, 0);
}

TEST_F(EventLoopTest, ClosingTheWindowOrAltF4EndsTheLoopWithoutTheReduction) {
    display_->Initialize(true);
    RunUntilPlay();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(loop_->Run(), QuitReason::Closed);
    EXPECT_EQ(form_->State().Coins, 120);

    EventLoop again(*form_, *display_);
    Key(SDLK_F4, KMOD_LALT);
    EXPECT_EQ(again.Run(), QuitReason::Closed);
    EXPECT_EQ(form_->State().Coins, 120);
}

}  // namespace
}  // namespace pokoran
