#pragma once

namespace pokoran {

// Reads the game's command line before anything else happens: --help and --version print and
// give 0, anything else unknown prints the usage and gives 2, and no window opens and the coin
// file is not touched in either case. Returns -1 when the game is to start.
int HandleCommandLine(int argc, char** argv);

}  // namespace pokoran
