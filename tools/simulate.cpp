/*
 * Plays games on a simulated machine and turns the counts into estimates with confidence
 * intervals, set beside the exact figures of a ParSheet. PlayGame drives one MachineState by ticks
 * and key presses, and that state carries over from one game to the next. Record then books the
 * game twice: in the tally of its Mode, and in the current block of consecutive games. Summarise
 * reads the tallies for the per-Mode figures and groups the blocks into batches for the long-run
 * ones, where neighbouring games depend on each other.
 */
#include "tools/simulate.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "machine/key_handler.h"
#include "machine/pay_table.h"
#include "machine/start_up.h"
#include "machine/tick.h"

namespace pokoran::lab {

namespace {

// Blocks kept before neighbours are merged: enough to form the batches, few enough to keep.
constexpr std::size_t MaxBlocks = 1024;
// After a merge there are at least 512 blocks, so in a long run a batch holds 16 blocks or more.
constexpr int LongRunBatches = 32;

// Comparisons with NaN are false, so Covers() is false for an estimate without an interval;
// callers have to test for NaN first.
constexpr double NotKnown = std::numeric_limits<double>::quiet_NaN();

void Press(MachineState& state, std::uint16_t key) {
    FormKeyDown(state, key, 0);
}

}  // namespace

// Used both to merge blocks and to form batches. A field added to GameBlock must be added here
// too, or its counts are lost at the first merge.
GameBlock& GameBlock::operator+=(const GameBlock& other) {
    Games += other.Games;
    Payout += other.Payout;
    for (int k = 0; k < ModeCount; ++k) {
        GamesByMode[k] += other.GamesByMode[k];
    }
    for (int k = 0; k < SettingCount; ++k) {
        GamesBySetting[k] += other.GamesBySetting[k];
        PayoutBySetting[k] += other.PayoutBySetting[k];
    }
    return *this;
}

Simulation::Simulation(const SimulationOptions& options) : options_(options) {
    if (options.Bet < 1 || options.Bet > MaxBet) {
        throw std::invalid_argument("bet must be 1 to 5");
    }
    StoredMachine stored;
    if (options.Setting || options.Mode) {
        if (!options.Setting || !options.Mode) {
            throw std::invalid_argument("a start machine needs both its Setting and its Mode");
        }
        // Starts with the player's usual coins, so the first game needs no top-up at a bet of 1 to
        // 5.
        stored = {PlayerCoins, *options.Setting, *options.Mode, 0, true};
    }
    FormCreate(state_, options.Seed, stored);
}

// Ticks until a draw stands, tops up or sets back the coins, presses the keys and ticks the game
// to its end. It leaves the machine ready for the next call, which begins with the next draw.
PlayedGame Simulation::PlayGame() {
    PlayedGame game;
    // A fresh machine's reset tick comes first; it is no draw attempt.
    while (state_.GameState != GameStates::Play) {
        if (DXTimer1Timer(state_).Handler == GameStates::Draw) {
            ++game.Attempts;
        }
    }
    // Read before the keys and the play, so the game is booked under the values of its draw even
    // if they change later.
    game.Mode = state_.Mode;
    game.Setting = state_.Setting;

    // The coins are adjusted before the bet and before coinsAtStart is taken, so neither change
    // shows up in Payout. At bet 5, 3 coins become 1000; exactly 1000000 coins are left alone.
    if (state_.Coins < options_.Bet) {
        state_.Coins = PlayerCoins;
        ++topUps_;
    } else if (state_.Coins > PlayerCoinsCeiling) {
        state_.Coins = PlayerCoins;
        ++setAsides_;
    }
    if (state_.LastBet == options_.Bet) {
        Press(state_, Keys::Enter);
    } else {
        for (int coin = 0; coin < options_.Bet; ++coin) {
            Press(state_, Keys::Space);
        }
        // At the highest bet the last Space has to start the game by itself; below it, Enter does.
        if (options_.Bet < MaxBet) {
            Press(state_, Keys::Enter);
        }
    }
    // Without this check the loop below would tick on with no game under way.
    if (state_.SpinPhase == SpinPhases::BetweenGames) {
        throw std::logic_error("the player's keys did not start a game");
    }
    // Taken after the key presses, so Payout holds only the change made by the ticks.
    const std::int32_t coinsAtStart = state_.Coins;
    while (state_.GameState == GameStates::Play) {
        DXTimer1Timer(state_);
    }
    game.Payout = state_.Coins - coinsAtStart;
    game.Settled = state_.WinDisplay;
    game.Reach = state_.Reach;
    Record(game);
    return game;
}

// The range check comes first, so a game that is refused leaves the tallies and blocks as they
// were.
void Simulation::Record(const PlayedGame& game) {
    if (game.Mode < 1 || game.Mode > ModeCount || game.Setting < 1 || game.Setting > SettingCount) {
        throw std::logic_error("a game was drawn outside Modes and Settings 1 to 8");
    }
    ++games_;
    ModeTally& tally = byMode_[game.Mode - 1];
    ++tally.Games;
    tally.Attempts += game.Attempts;
    // Widened before multiplying: the square of 50000 is already too large for a 32-bit int.
    tally.AttemptsSquared += static_cast<std::int64_t>(game.Attempts) * game.Attempts;
    // Only a 0-0-0 line pays the top prize; no other game pays more than 50.
    tally.ZeroWins += game.Payout == TopPrize ? 1 : 0;
    tally.Reach2 += game.Reach == 2 ? 1 : 0;
    tally.Prizes += game.Payout > 0 ? 1 : 0;
    tally.Payout += game.Payout;
    tally.PayoutSquared += static_cast<std::int64_t>(game.Payout) * game.Payout;

    ++current_.Games;
    current_.Payout += game.Payout;
    ++current_.GamesByMode[game.Mode - 1];
    ++current_.GamesBySetting[game.Setting - 1];
    current_.PayoutBySetting[game.Setting - 1] += game.Payout;
    if (current_.Games < blockGames_) {
        return;
    }
    blocks_.push_back(current_);
    current_ = GameBlock{};
    if (blocks_.size() < MaxBlocks) {
        return;
    }
    // 1024 blocks of 64 games become 512 blocks of 128. Working in place is sound because block i
    // is written only after blocks 2i and 2i + 1 are read. MaxBlocks must stay even, or the last
    // block would be dropped.
    for (std::size_t i = 0; i < blocks_.size() / 2; ++i) {
        GameBlock merged = blocks_[2 * i];
        merged += blocks_[2 * i + 1];
        blocks_[i] = merged;
    }
    blocks_.resize(blocks_.size() / 2);
    // current_ is empty at this point, so the new length applies from the start of a block and the
    // lengths stay equal.
    blockGames_ *= 2;
}

std::vector<GameBlock> Simulation::Blocks() const {
    std::vector<GameBlock> blocks = blocks_;
    // An empty current block is left out, so before the first game the result is empty.
    if (current_.Games > 0) {
        blocks.push_back(current_);
    }
    return blocks;
}

double NormalQuantile(double p) {
    double low = -40;
    double high = 40;
    for (int i = 0; i < 200; ++i) {
        const double middle = (low + high) / 2;
        if (0.5 * std::erfc(-middle / std::sqrt(2.0)) < p) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return (low + high) / 2;
}

double StudentQuantile(double p, int degreesOfFreedom) {
    // Cornish-Fisher expansion in 1/df: within 0.001 of the tables from 5 degrees on, and the
    // batch intervals use 31.
    const double z = NormalQuantile(p);
    const double n = degreesOfFreedom;
    const double z3 = z * z * z;
    const double z5 = z3 * z * z;
    const double z7 = z5 * z * z;
    return z + (z3 + z) / (4 * n) + (5 * z5 + 16 * z3 + 3 * z) / (96 * n * n) +
           (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * n * n * n);
}

// Keeps a useful width even without a hit: 0 of 100 at z = 1.96 gives about 0 to 0.037, where the
// plain normal interval would shrink to a point.
std::pair<double, double> WilsonInterval(std::int64_t hits, std::int64_t trials, double z) {
    if (trials <= 0) {
        return {NotKnown, NotKnown};
    }
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(hits) / n;
    const double z2 = z * z;
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    return {centre - half, centre + half};
}

namespace {

Estimate Proportion(std::int64_t hits, std::int64_t trials, double z, double exact) {
    Estimate e;
    e.Exact = exact;
    e.Value = trials > 0 ? static_cast<double>(hits) / static_cast<double>(trials) : NotKnown;
    std::tie(e.Low, e.High) = WilsonInterval(hits, trials, z);
    return e;
}

Estimate Mean(std::int64_t sum, std::int64_t sumOfSquares, std::int64_t count, double z,
              double exact, double scale = 1.0) {
    Estimate e;
    e.Exact = exact;
    // A single game has a mean but no spread, so only the interval is unknown.
    if (count < 2) {
        e.Value = count == 1 ? static_cast<double>(sum) * scale : NotKnown;
        e.Low = e.High = NotKnown;
        return e;
    }
    const long double n = count;
    const long double mean = sum / n;
    // Sample variance from the running sums: the values 1 and 3 give sum 4, squares 10 and mean 2,
    // so (10 - 8) / 1 = 2. Rounding can push it just below zero when the values are equal, hence
    // the max before the root.
    const long double variance = (sumOfSquares - n * mean * mean) / (n - 1);
    const long double half = z * std::sqrt(std::max(variance, 0.0L) / n);
    e.Value = static_cast<double>(mean) * scale;
    e.Low = static_cast<double>(mean - half) * scale;
    e.High = static_cast<double>(mean + half) * scale;
    return e;
}

// The ratio sum(Y) / sum(X) over consecutive batches, with the batch-means interval of a ratio
// estimate (its spread is that of Y - R X between batches).
Estimate BatchRatio(const std::vector<std::pair<double, double>>& batches, double confidence,
                    double exact) {
    Estimate e;
    e.Exact = exact;
    double sumX = 0;
    double sumY = 0;
    for (const auto& [x, y] : batches) {
        sumX += x;
        sumY += y;
    }
    // Happens when no game was played at a Setting, for example.
    if (sumX <= 0) {
        e.Value = e.Low = e.High = NotKnown;
        return e;
    }
    e.Value = sumY / sumX;
    const std::size_t k = batches.size();
    if (k < 2) {
        e.Low = e.High = NotKnown;
        return e;
    }
    // Batches (10, 9) and (10, 11) give the ratio 1, residuals -1 and 1, and squares 2; the
    // variance is 2 * 2 / (1 * 400) = 0.01, a standard error of 0.1.
    double squares = 0;
    for (const auto& [x, y] : batches) {
        const double residual = y - e.Value * x;
        squares += residual * residual;
    }
    const double variance =
        static_cast<double>(k) * squares / (static_cast<double>(k - 1) * sumX * sumX);
    const double half =
        StudentQuantile(0.5 + confidence / 2, static_cast<int>(k) - 1) * std::sqrt(variance);
    e.Low = e.Value - half;
    e.High = e.Value + half;
    return e;
}

}  // namespace

SimulatedSheet Summarise(const Simulation& simulation, const ParSheet& exact, double confidence) {
    // The interval is two-sided: confidence 0.95 leaves 0.025 at each end, so the quantile is
    // taken at 0.975.
    const double z = NormalQuantile(0.5 + confidence / 2);
    const double bet = simulation.Bet();
    SimulatedSheet sheet;
    sheet.Bet = simulation.Bet();
    sheet.Games = simulation.GamesPlayed();
    for (int i = 0; i < ModeCount; ++i) {
        const ModeTally& t = simulation.ByMode()[i];
        const ModeFigures& x = exact.Modes[i];
        SimulatedMode& m = sheet.Modes[i];
        m.Mode = i + 1;
        m.Games = t.Games;
        m.Attempts = Mean(t.Attempts, t.AttemptsSquared, t.Games, z, x.Attempts);
        m.ZeroWinChance = Proportion(t.ZeroWins, t.Games, z, x.ZeroWinChance);
        m.Reach2Chance = Proportion(t.Reach2, t.Games, z, x.Reach2Chance);
        m.PrizeChance = Proportion(t.Prizes, t.Games, z, x.PrizeChance);
        m.Payout = Mean(t.Payout, t.PayoutSquared, t.Games, z, x.Payout);
        m.Return = Mean(t.Payout, t.PayoutSquared, t.Games, z, x.Return, 1.0 / bet);
    }

    // Group the blocks into batches of as equal a size as the blocks allow.
    const std::vector<GameBlock> blocks = simulation.Blocks();
    // Without games there are no blocks and no batches; the loop below is skipped and the ratios
    // come out as NaN.
    const std::size_t batchCount = std::min<std::size_t>(LongRunBatches, blocks.size());
    std::vector<GameBlock> batches(batchCount);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // Keeps play order and leaves no batch empty: of 100 blocks, 0 to 3 go to batch 0 and
        // block 4 to batch 1, as 4 * 32 / 100 is 1.
        batches[b * batchCount / blocks.size()] += blocks[b];
    }
    sheet.Batches = static_cast<int>(batchCount);
    auto ratio = [&](auto x, auto y, double exactValue) {
        std::vector<std::pair<double, double>> pairs;
        for (const GameBlock& batch : batches) {
            pairs.emplace_back(static_cast<double>(x(batch)), static_cast<double>(y(batch)));
        }
        return BatchRatio(pairs, confidence, exactValue);
    };
    for (int k = 0; k < ModeCount; ++k) {
        sheet.ModeShare[k] =
            ratio([](const GameBlock& b) { return b.Games; },
                  [k](const GameBlock& b) { return b.GamesByMode[k]; }, exact.LongRun.ModeShare[k]);
    }
    // The divisor is the coins bet at that Setting, not all coins bet, so each figure is the
    // return over those games alone.
    for (int k = 0; k < SettingCount; ++k) {
        sheet.ReturnBySetting[k] =
            ratio([k, bet](const GameBlock& b) { return bet * b.GamesBySetting[k]; },
                  [k](const GameBlock& b) { return b.PayoutBySetting[k]; },
                  exact.LongRun.ReturnBySetting[k]);
    }
    sheet.Return = ratio([bet](const GameBlock& b) { return bet * b.Games; },
                         [](const GameBlock& b) { return b.Payout; }, exact.LongRun.Return);
    return sheet;
}

}  // namespace pokoran::lab
