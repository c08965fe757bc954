#include "replay/luck_check.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/game_form.h"
#include "platform/headless.h"
#include "replay/play_record.h"
#include "storage/coin_text.h"
#include "storage/memory_coin_store.h"

namespace pokoran::replay {

namespace {

// What a person waits for before a press: the screen, and in play whether the reels are still.
struct Moment {
    GameStates State = GameStates::NewMachine;
    bool Still = false;
    bool operator==(const Moment&) const = default;
};

Moment MomentOf(const MachineState& state) {
    return {state.GameState, state.SpinPhase == SpinPhases::BetweenGames};
}

// The keys of one tick that did something, the moment they were pressed in and how many
// ticks of that moment the player waited.
struct Press {
    std::vector<ScriptKey> Keys;
    Moment At;
    std::int64_t Wait = 0;
};

// SplitMix64: the same timings from the same seed on every host.
class Timings {
  public:
    explicit Timings(std::uint64_t seed) : state_(seed) {}
    std::int64_t Wander(int spread) {
        const auto width = static_cast<std::uint64_t>(2 * spread + 1);
        const auto a = static_cast<std::int64_t>(Next() % width) - spread;
        const auto b = static_cast<std::int64_t>(Next() % width) - spread;
        return a + b;
    }

  private:
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// The game on the headless platform, drawing nothing, with a clock of moments.
class QuietGame {
  public:
    explicit QuietGame(const ReplayScript& script)
        : display_(nullptr),
          sound_(!script.NoSound, false),
          form_(display_, sound_, nullptr, coins_) {
        if (script.Machine) {
            coins_ = storage::MemoryCoinStore(storage::FormatCoinText(
                script.Machine->Coins, script.Machine->Setting, script.Machine->Mode));
        }
        form_.FormCreate(script.Seed);
        display_.Initialize(true);
        moment_ = MomentOf(form_.State());
    }

    // Presses the keys; false when one of them quits.
    bool PressKeys(const std::vector<ScriptKey>& keys) {
        for (const ScriptKey& key : keys) {
            const bool quit = form_.FormKeyDown(key.Key, key.Shift).Quit;
            Observe();
            if (quit) {
                return false;
            }
        }
        return true;
    }
    void Tick() {
        form_.DXTimer1Timer();
        ++since_;
        Observe();
    }
    const MachineState& State() const { return form_.State(); }
    Moment Now() const { return moment_; }
    std::int64_t Since() const { return since_; }
    const PlayRecord& Record() const { return record_; }

  private:
    void Observe() {
        record_.Observe(form_.State());
        if (const Moment now = MomentOf(form_.State()); now != moment_) {
            moment_ = now;
            since_ = 0;
        }
    }

    storage::MemoryCoinStore coins_;
    platform::HeadlessDisplay display_;
    platform::HeadlessSound sound_;
    GameForm form_;
    PlayRecord record_;
    Moment moment_;
    std::int64_t since_ = 0;
};

// The presses that changed the machine, with their moments; keys that did nothing (a bet
// while the reels turn) are left out, as a person's timing could make them do something.
std::vector<Press> PressesOf(const ReplayScript& script, std::int64_t& ticksAfterLast) {
    QuietGame game(script);
    std::vector<Press> presses;
    std::size_t next = 0;
    std::int64_t lastPress = 0;
    for (std::int64_t tick = 1; tick <= script.Ticks + 1; ++tick) {
        Press press{{}, game.Now(), game.Since()};
        for (; next < script.Keys.size() && script.Keys[next].Tick == tick; ++next) {
            press.Keys.push_back(script.Keys[next]);
        }
        if (!press.Keys.empty()) {
            const MachineState before = game.State();
            const bool running = game.PressKeys(press.Keys);
            if (!(game.State() == before)) {
                presses.push_back(std::move(press));
                lastPress = tick;
            }
            if (!running) {
                ticksAfterLast = 0;
                return presses;
            }
        }
        if (tick > script.Ticks) {
            break;
        }
        game.Tick();
    }
    ticksAfterLast = script.Ticks - lastPress + 1;
    return presses;
}

// One replay of the presses at a person's timing; what its last password screen showed.
std::int32_t PlayAtPersonsTiming(const ReplayScript& script, const std::vector<Press>& presses,
                                 std::int64_t ticksAfterLast, Timings& timings, int spread,
                                 std::int64_t& ticks) {
    QuietGame game(script);
    // A press whose moment does not come (the play went another way) is made after this long.
    constexpr std::int64_t PatienceTicks = 600;
    const std::int64_t tickLimit = 2 * script.Ticks + PatienceTicks;
    std::size_t next = 0;
    std::int64_t wait = presses.empty() ? 0 : presses[0].Wait + timings.Wander(spread);
    std::int64_t waited = 0;
    std::int64_t tail = ticksAfterLast;
    for (ticks = 0; ticks < tickLimit; ++ticks) {
        if (next < presses.size()) {
            const Press& press = presses[next];
            const bool due = game.Now() == press.At ? game.Since() >= wait
                                                    : waited >= press.Wait + PatienceTicks;
            if (due) {
                if (!game.PressKeys(press.Keys)) {
                    break;
                }
                ++next;
                waited = 0;
                if (next < presses.size()) {
                    wait = presses[next].Wait + timings.Wander(spread);
                }
            }
        } else if (tail-- <= 0) {
            break;
        }
        game.Tick();
        ++waited;
    }
    return game.Record().PassCoins().value_or(0);
}

}  // namespace

LuckResult CheckLuck(const ReplayScript& script, std::int32_t passCoins,
                     const LuckOptions& options) {
    std::int64_t ticksAfterLast = 0;
    const std::vector<Press> presses = PressesOf(script, ticksAfterLast);
    Timings timings(options.Seed);
    LuckResult result;
    std::int64_t spent = 0;
    for (int replay = 0; replay < options.Replays && spent < options.TickBudget; ++replay) {
        std::int64_t ticks = 0;
        const std::int32_t coins =
            PlayAtPersonsTiming(script, presses, ticksAfterLast, timings, options.Spread, ticks);
        spent += ticks;
        result.Best = result.Replays == 0 ? coins : std::max(result.Best, coins);
        ++result.Replays;
        result.Below += coins < passCoins ? 1 : 0;
        result.Ties += coins == passCoins ? 1 : 0;
    }
    return result;
}

}  // namespace pokoran::replay
