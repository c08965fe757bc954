#pragma once
// Replay scripts of played sessions, for the checks of a ranking: a person's timing, or a
// tool that knows the seed and starts each game on the best of a few neighbouring ticks.

#include <cstdint>
#include <sstream>
#include <string>

#include "app/game_form.h"
#include "machine/key_handler.h"
#include "platform/headless.h"
#include "replay/segment_check.h"
#include "storage/coin_text.h"
#include "storage/memory_coin_store.h"

namespace pokoran::testing {

struct PlayStyle {
    int Games = 100;
    std::uint64_t Seed = 1;  // of the timings
    // Every this many games the tool picks the best of `Choices` start ticks (0: never).
    int CheatEvery = 0;
    int Choices = 6;
    bool OpenPassword = true;  // end on the password screen
};

class ScriptedPlayer {
  public:
    ScriptedPlayer(const replay::SegmentStart& start, const PlayStyle& style)
        : display_(nullptr),
          sound_(false, false),
          form_(display_, sound_, nullptr, coins_),
          style_(style),
          random_(style.Seed) {
        if (start.Machine) {
            coins_ = storage::MemoryCoinStore(storage::FormatCoinText(
                start.Machine->Coins, start.Machine->Setting, start.Machine->Mode));
        }
        script_ << "seed " << start.Seed << "\nnosound\n";
        if (start.Machine) {
            script_ << "machine " << start.Machine->Coins << ' ' << start.Machine->Setting << ' '
                    << start.Machine->Mode << '\n';
        }
        form_.FormCreate(start.Seed);
        display_.Initialize(true);
    }

    std::string Play() {
        bool first = true;
        for (int game = 1; game <= style_.Games; ++game) {
            WaitUntilIdle();
            const std::int64_t wait = 15 + static_cast<std::int64_t>(Next() % 40);
            const bool cheat = style_.CheatEvery > 0 && game % style_.CheatEvery == 0;
            const std::int64_t chosen = cheat ? BestWait(wait, first) : wait;
            Run(chosen);
            if (!StartGame(first)) {
                break;  // too few coins to bet
            }
            first = false;
        }
        WaitUntilIdle();
        if (style_.OpenPassword) {
            Run(30);
            Press(Keys::F1, "f1");
            Run(20);
            while (form_.State().MenuCursor != 3) {
                Press(Keys::Down, "down");
                Run(8);
            }
            Press(Keys::Space, "space");
            Run(120);
        }
        script_ << "ticks " << tick_ << '\n';
        return script_.str();
    }

  private:
    std::uint64_t Next() {
        std::uint64_t z = (random_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    bool Idle() const {
        return form_.State().GameState == GameStates::Play &&
               form_.State().SpinPhase == SpinPhases::BetweenGames;
    }
    void Tick() {
        form_.DXTimer1Timer();
        ++tick_;
    }
    void Run(std::int64_t ticks) {
        for (std::int64_t i = 0; i < ticks; ++i) {
            Tick();
        }
    }
    void WaitUntilIdle() {
        for (int guard = 0; !Idle() && guard < 100000; ++guard) {
            Tick();
        }
    }
    void Press(std::uint16_t key, const char* name) {
        form_.FormKeyDown(key, 0);
        script_ << "key " << tick_ + 1 << ' ' << name << '\n';
    }
    // The first game bets coin by coin (the fifth starts it); later ones bet the same again.
    bool StartGame(bool first) {
        if (first) {
            for (int coin = 0; coin < MaxBet && form_.State().SpinPhase == 0; ++coin) {
                Press(Keys::Space, "space");
            }
        } else {
            Press(Keys::Enter, "enter");
        }
        return form_.State().SpinPhase != SpinPhases::BetweenGames;
    }
    // The outcome of the next game is drawn as this one ends, from a generator that has moved
    // on every tick: the start tick of this game picks the next one's outcome. Tries each on a
    // copy of the machine and keeps the one whose next game pays most.
    std::int64_t BestWait(std::int64_t wait, bool first) {
        const MachineState saved = form_.State();
        const std::int64_t savedTick = tick_;
        const auto savedScript = script_.str();
        std::int64_t best = wait;
        std::int32_t bestCoins = -1;
        for (int choice = 0; choice < style_.Choices; ++choice) {
            Run(wait + choice);
            if (StartGame(first)) {
                WaitUntilIdle();
                if (StartGame(false)) {
                    WaitUntilIdle();
                }
            }
            if (form_.State().Coins > bestCoins) {
                bestCoins = form_.State().Coins;
                best = wait + choice;
            }
            form_.State() = saved;
            tick_ = savedTick;
            script_.str(savedScript);
            script_.seekp(0, std::ios::end);
        }
        return best;
    }

    storage::MemoryCoinStore coins_;
    platform::HeadlessDisplay display_;
    platform::HeadlessSound sound_;
    GameForm form_;
    PlayStyle style_;
    std::uint64_t random_;
    std::int64_t tick_ = 0;
    std::ostringstream script_;
};

inline std::string PlayedScript(const replay::SegmentStart& start, const PlayStyle& style) {
    return ScriptedPlayer(start, style).Play();
}

}  // namespace pokoran::testing
