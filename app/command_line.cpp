#include "app/command_line.h"

#include <getopt.h>

#include <iostream>

namespace pokoran {

namespace {

constexpr const char* Usage =
    "usage: pokoran [--help] [--version]\n"
    "ポコラン, a pachi-slot machine. Space bets, Enter starts, F1 opens the menu, Alt+F2\n"
    "switches between full screen and a window, Esc quits (keeping 90 % of the coins).\n"
    "The coins are kept in Coin.dat in the current directory.\n";

}  // namespace

int HandleCommandLine(int argc, char** argv) {
    enum { Help, Version };
    const option options[] = {
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, Version},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int found; (found = getopt_long(argc, argv, ":h", options, nullptr)) != -1;) {
        if (found == Help || found == 'h') {
            std::cout << Usage;
            return 0;
        }
        if (found == Version) {
            std::cout << "pokoran " << POKORAN_VERSION << '\n';
            return 0;
        }
        std::cerr << "pokoran: unknown option '" << argv[optind - 1] << "'\n" << Usage;
        return 2;
    }
    if (optind < argc) {
        std::cerr << "pokoran: unexpected argument '" << argv[optind] << "'\n" << Usage;
        return 2;
    }
    return -1;
}

}  // namespace pokoran
