/*
 * Acts on the in-game menu: one function scrolls the columns, the other turns the row in
 * MenuCursor into a new GameState and coin count, leaving the quit row to its caller.
 */
#include "machine/menu.h"

#include "machine/coin_arithmetic.h"
#include "machine/game_sequence.h"
#include "machine/reels.h"

namespace pokoran {

void ScrollMenuColumns(MachineState& state) {
    for (int i = 1; i <= ReelCount; ++i) {
        TReel& reel = state.Reels[i];
        reel.MenuOffset += i;
        // A step is at most 3 pixels, so one subtraction is enough: reel 3 at 279 goes to 282,
        // then 2.
        if (reel.MenuOffset > ReelLoopHeight) {
            reel.MenuOffset -= ReelLoopHeight;
        }
    }
}

bool CarryOutMenuRow(MachineState& state) {
    switch (state.MenuCursor) {
        case 0:
            state.GameState = GameStates::Play;
            break;
        case 1:
            state.GameState = GameStates::Play;
            state.Coins = CoinFloor;
            break;
        case 2:
            state.GameState = GameStates::NewMachine;
            state.Coins = ScaleCoinsRoundHalfEven(state.Coins, 8, 10);
            state.LastBet = 0;
            UpdateLamps(state);
            break;
        case 3:
            state.GameState = GameStates::Password;
            // The full amount must be saved before the halving, which drops an odd coin: 101 is
            // kept here and 50 stay.
            state.PasswordCoins = state.Coins;
            state.Coins = state.Coins / 2;
            break;
        case 4:
            return true;
        default:
            break;
    }
    return false;
}

}  // namespace pokoran
