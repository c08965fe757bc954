#include <cstring>
#include <iostream>

#include "tools/replay.h"

namespace {

void PrintUsage(std::ostream& out) {
    out << "usage: pokoran-lab COMMAND [ARGS]\n"
           "  replay SCRIPT [--trace]   run a scripted game headless\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(std::cerr);
        return 2;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "replay") == 0) {
        return pokoran::lab::ReplayCommand(argc - 2, argv + 2);
    }
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "help") == 0) {
        PrintUsage(std::cout);
        return 0;
    }
    std::cerr << "pokoran-lab: unknown command '" << command << "'\n";
    PrintUsage(std::cerr);
    return 2;
}
