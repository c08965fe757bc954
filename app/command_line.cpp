#include "app/command_line.h"

#include "common/command_line.h"

namespace pokoran {

namespace {

constexpr const char* Usage =
    "usage: pokoran [--help] [--version]\n"
    "ポコラン, a pachi-slot machine. Space bets, Enter starts, F1 opens the menu, F11 or\n"
    "Alt+F2 switches between full screen and a window, Esc quits (keeping 90 % of the coins).\n"
    "The coins are kept in Coin.dat in the current directory.\n";

}  // namespace

int HandleCommandLine(int argc, char** argv) {
    return cli::RunCommand("pokoran", Usage, argc, argv, {}, [](const auto& operands) {
        cli::ExpectOperands(operands, 0, "");
        return -1;
    });
}

}  // namespace pokoran
