#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "machine/machine_state.h"
#include "tools/par_sheet.h"

namespace pokoran::lab {

struct SimulationOptions {
    int Bet = MaxBet;
    std::uint32_t Seed = 1;
    // The machine to start from; without it a fresh machine (no coin file) draws its own.
    std::optional<int> Setting;
    std::optional<int> Mode;
};

// Coins the player keeps in the machine: topped up to this when fewer than the bet remain,
// and set back to it when winnings pile up towards the counter's limit.
inline constexpr std::int32_t PlayerCoins = 1000;
inline constexpr std::int32_t PlayerCoinsCeiling = 1000000;

// Sums over the games drawn in one Mode.
struct ModeTally {
    std::int64_t Games = 0;
    std::int64_t Attempts = 0;
    std::int64_t AttemptsSquared = 0;
    std::int64_t ZeroWins = 0;
    std::int64_t Reach2 = 0;
    std::int64_t Prizes = 0;
    std::int64_t Payout = 0;
    std::int64_t PayoutSquared = 0;
};

// Totals over a stretch of consecutive games: the long-run figures' intervals come from the
// spread between stretches, because Mode and Setting carry over from game to game.
struct GameBlock {
    std::int64_t Games = 0;
    std::int64_t Payout = 0;
    std::array<std::int64_t, ModeCount> GamesByMode{};
    std::array<std::int64_t, SettingCount> GamesBySetting{};
    std::array<std::int64_t, SettingCount> PayoutBySetting{};

    GameBlock& operator+=(const GameBlock& other);
};

// What one game showed, read off the machine state between ticks.
struct PlayedGame {
    int Mode = 0;              // of its draw
    int Setting = 0;           // of its draw
    int Attempts = 0;          // ticks in GameState 1 before the draw stood
    std::int32_t Payout = 0;   // coins paid by the payout ticks
    std::int32_t Settled = 0;  // WinDisplay at the end of the game
    int Reach = 0;
};

// Games played through the game's own tick and key handler, as a player would: Space Bet
// times for the first game, then Enter to bet the same again, sound off.
class Simulation {
  public:
    explicit Simulation(const SimulationOptions& options);

    PlayedGame PlayGame();

    int Bet() const { return options_.Bet; }
    const SimulationOptions& Options() const { return options_; }
    std::int64_t GamesPlayed() const { return games_; }
    std::int64_t TopUps() const { return topUps_; }
    std::int64_t SetAsides() const { return setAsides_; }
    const std::array<ModeTally, ModeCount>& ByMode() const { return byMode_; }
    // Stretches of equal length in play order; the last may be shorter.
    std::vector<GameBlock> Blocks() const;
    const MachineState& State() const { return state_; }

  private:
    void Record(const PlayedGame& game);

    SimulationOptions options_;
    MachineState state_;
    std::int64_t games_ = 0;
    std::int64_t topUps_ = 0;
    std::int64_t setAsides_ = 0;
    std::array<ModeTally, ModeCount> byMode_{};
    std::vector<GameBlock> blocks_;
    GameBlock current_;
    std::int64_t blockGames_ = 64;
};

// A measured figure with its interval, beside the exact value it estimates. Value, Low and
// High are NaN when too few games were seen.
struct Estimate {
    double Value = 0;
    double Low = 0;
    double High = 0;
    double Exact = 0;
    bool Covers() const { return Low <= Exact && Exact <= High; }
};

struct SimulatedMode {
    int Mode = 0;
    std::int64_t Games = 0;
    Estimate Attempts, ZeroWinChance, Reach2Chance, PrizeChance, Payout, Return;
};

struct SimulatedSheet {
    int Bet = 0;
    std::int64_t Games = 0;
    int Batches = 0;  // of consecutive games, for the long-run intervals
    std::array<SimulatedMode, ModeCount> Modes{};
    std::array<Estimate, ModeCount> ModeShare{};
    Estimate Return;
    std::array<Estimate, SettingCount> ReturnBySetting{};
};

// Intervals: Wilson's for chances, the normal one for means over the games of a Mode (games
// drawn in the same Mode are independent), and batch means for the long run.
SimulatedSheet Summarise(const Simulation& simulation, const ParSheet& exact,
                         double confidence = 0.95);

// Helpers behind Summarise, for the tests.
std::pair<double, double> WilsonInterval(std::int64_t hits, std::int64_t trials, double z);
double NormalQuantile(double p);
double StudentQuantile(double p, int degreesOfFreedom);

// `pokoran-lab simulate --games N [...]`; returns the exit status.
int SimulateCommand(int argc, char** argv);

}  // namespace pokoran::lab
