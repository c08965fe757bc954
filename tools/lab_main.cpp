/*
 * Entry point of the lab tool: hands the command line to RunSubcommand with a table of command
 * names and their functions, and returns its result as the exit status.
 */
#include "common/command_line.h"
#include "tools/contact_sheet.h"
#include "tools/par_sheet.h"
#include "tools/replay.h"
#include "tools/simulate.h"
#include "tools/verify.h"

namespace {

// A new command needs an entry here and its own lines in Usage; nothing ties the two together, so
// they have to be kept in step by hand.
constexpr pokoran::cli::Subcommand Commands[] = {
    {"replay", pokoran::lab::ReplayCommand},
    {"par", pokoran::lab::ParCommand},
    {"simulate", pokoran::lab::SimulateCommand},
    {"contact-sheet", pokoran::lab::ContactSheetCommand},
    {"verify", pokoran::lab::VerifyCommand},
};

// Summarises the options of each command, which are defined with the commands themselves, so a
// changed option has to be changed here too.
constexpr const char* Usage =
    "usage: pokoran-lab COMMAND [ARGS]   (pokoran-lab COMMAND --help for its options)\n"
    "  replay SCRIPT [--trace] [--shot TICK FILE.png]... [--frames DIR]\n"
    "                            run a scripted game headless; trace it or save frames\n"
    "  par [--bet B] [--json] [--svg FILE]\n"
    "                            exact figures of the machine (PAR sheet)\n"
    "  simulate --games N [--bet B] [--seed S] [--setting S --mode M] [--json] [--svg FILE]\n"
    "                            the same figures measured over played games\n"
    "  contact-sheet FILE.png    every picture enlarged, with two play frames\n"
    "  verify RUN [--real-time-factor F] [--luck]\n"
    "                            the ranking service's checks of a run file\n";

}  // namespace

int main(int argc, char** argv) {
    return pokoran::cli::RunSubcommand("pokoran-lab", Usage, argc, argv, Commands);
}
