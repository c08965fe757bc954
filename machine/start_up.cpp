/*
 * Sets up the state at program start and whenever a machine is replaced. FormCreate clears
 * everything, takes over the stored values and picks the first GameState; MakeNewMachine draws a
 * fresh Setting and Mode. The seed must be set before the reels are placed, since their positions
 * come from the generator.
 */
#include "machine/start_up.h"

#include "machine/reels.h"

namespace pokoran {

void FormCreate(MachineState& state, std::uint32_t seed, const StoredMachine& stored) {
    state = MachineState{};
    state.ShowDebug = false;
    state.RandSeed.State = seed;
    state.GameState = GameStates::Draw;
    PlaceReelsAtRandomRest(state);
    state.Coins = stored.Coins;
    state.Setting = stored.Setting;
    state.Mode = stored.Mode;
    state.StoredCheck = stored.StoredCheck;
    // Zero coins also meet the floor test below, so a failed check leads to NewMachine.
    if (!stored.CheckPassed) {
        state.Coins = 0;
    }
    if (state.Coins <= CoinFloor) {
        state.GameState = GameStates::NewMachine;
    }
    for (int n = 1; n <= LineCount; ++n) {
        state.Lamps[n] = LampPattern(n, false);
    }
}

void MakeNewMachine(MachineState& state) {
    // Only a low count is raised; 80 coins stay 80.
    if (state.Coins < CoinFloor) {
        state.Coins = CoinFloor;
    }
    state.GameState = GameStates::Draw;
    state.WinDisplay = 0;
    state.Setting = static_cast<std::int32_t>(state.RandSeed.Random(8)) + 1;
    state.Mode = static_cast<std::int32_t>(state.RandSeed.Random(5)) + 3;
    PlaceReelsAtRandomRest(state);
}

std::uint32_t SeedFromTimeOfDay(int hours, int minutes, int seconds, int milliseconds) {
    // The last millisecond of a day gives 86399999, which fits an int.
    return static_cast<std::uint32_t>(((hours * 60 + minutes) * 60 + seconds) * 1000 +
                                      milliseconds);
}

}  // namespace pokoran
