// pokoran-ranking: the ranking page the password screen sends players to, and the
// moderation commands on its database.

#include <iostream>

#include "common/command_line.h"
#include "ranking/program/commands.h"

namespace {

using namespace pokoran::ranking;

const std::string Usage =
    "usage: pokoran-ranking COMMAND [ARGS]   (pokoran-ranking COMMAND --help for its options)\n"
    "  serve     the ranking page\n"
    "  list      every entry\n"
    "  remove    remove one entry, or a verified run\n"
    "  approve   show a verified run held for moderation\n"
    "  export    every entry as CSV\n"
    "  pass      the PASS for a coin count\n";

// Pairs each command word with its function. Usage lists the same words in separate text, so a new
// command has to be added to both.
constexpr pokoran::cli::Subcommand Commands[] = {
    {"serve", ServeCommand},     {"list", ListCommand},     {"remove", RemoveCommand},
    {"approve", ApproveCommand}, {"export", ExportCommand}, {"pass", PassCommand},
};

}  // namespace

// Commands may let their failures escape: a standard exception that gets this far ends as one line
// on standard error and exit status 1.
int main(int argc, char** argv) {
    try {
        return pokoran::cli::RunSubcommand("pokoran-ranking", Usage, argc, argv, Commands);
    } catch (const std::exception& error) {
        std::cerr << "pokoran-ranking: " << error.what() << "\n";
        return 1;
    }
}
