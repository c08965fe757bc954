#include <iostream>
#include <string_view>

#include "tools/contact_sheet.h"
#include "tools/par_sheet.h"
#include "tools/replay.h"
#include "tools/simulate.h"

namespace {

struct Command {
    std::string_view Name;
    int (*Run)(int argc, char** argv);  // argv[0] is the command's name
};

constexpr Command Commands[] = {
    {"replay", pokoran::lab::ReplayCommand},
    {"par", pokoran::lab::ParCommand},
    {"simulate", pokoran::lab::SimulateCommand},
    {"contact-sheet", pokoran::lab::ContactSheetCommand},
};

void PrintUsage(std::ostream& out) {
    out << "usage: pokoran-lab COMMAND [ARGS]   (pokoran-lab COMMAND --help for its options)\n"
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
    const std::string_view name = argv[1];
    for (const Command& command : Commands) {
        if (name == command.Name) {
            return command.Run(argc - 1, argv + 1);
        }
    }
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return 0;
    }
    if (name == "--version") {
        std::cout << "pokoran-lab " << POKORAN_VERSION << '\n';
        return 0;
    }
    std::cerr << "pokoran-lab: unknown command '" << name << "'\n";
    PrintUsage(std::cerr);
    return 2;
}
