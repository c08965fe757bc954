#include <cstring>
#include <iostream>

#include "tools/contact_sheet.h"
#include "tools/par_sheet.h"
#include "tools/replay.h"
#include "tools/simulate.h"

namespace {

void PrintUsage(std::ostream& out) {
    out << "usage: pokoran-lab COMMAND [ARGS]\n"
           "  replay SCRIPT [--trace] [--shot TICK FILE.png]... [--frames DIR]\n"
           "                            run a scripted game headless; trace it or save frames\n"
           "  par [--bet B] [--json] [--svg FILE]\n"
           "                            exact figures of the machine (PAR sheet)\n"
           "  simulate --games N [--bet B] [--seed S] [--setting S --mode M] [--json] [--svg "
           "FILE]\n"
           "                            the same figures measured over played games\n"
           "  contact-sheet FILE.png    every picture enlarged, with two play frames\n";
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
    if (std::strcmp(command, "contact-sheet") == 0) {
        return pokoran::lab::ContactSheetCommand(argc - 2, argv + 2);
    }
    if (std::strcmp(command, "par") == 0) {
        return pokoran::lab::ParCommand(argc - 2, argv + 2);
    }
    if (std::strcmp(command, "simulate") == 0) {
        return pokoran::lab::SimulateCommand(argc - 2, argv + 2);
    }
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "help") == 0) {
        PrintUsage(std::cout);
        return 0;
    }
    std::cerr << "pokoran-lab: unknown command '" << command << "'\n";
    PrintUsage(std::cerr);
    return 2;
}
