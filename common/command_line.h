#pragma once
// The one command-line reader of every program: getopt_long underneath, so options come in
// any order, as `--name value` or `--name=value`, and `--help` and `--version` work everywhere.

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pokoran::cli {

// A command line the program cannot run with; the text names the argument and what it may be.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Option {
    const char* Name;  // without the dashes
    // What its values are called in messages ("N", "TICK FILE.png"); nullptr for a flag.
    const char* Value = nullptr;
    // Values taken from the command line after the option (--shot takes two); the first may
    // also follow an equals sign.
    int ValueCount = 1;
    // Takes the option's values; throws UsageError when one will not do.
    std::function<void(std::span<const char* const> values)> Take;
};

// `text` as a whole number from low to high, for `option` (named in the message otherwise).
long long WholeNumber(const std::string& option, const char* text, long long low, long long high);

struct ParsedArguments {
    bool Help = false;
    bool Version = false;
    std::vector<std::string> Operands;
};

// Reads argv[1..] (argv[0] names the command) against `options`; throws UsageError for an
// unknown option or a missing value.
ParsedArguments ParseArguments(int argc, char** argv, std::span<const Option> options);

// Throws UsageError unless there are exactly `count` operands, called `names` in the message.
void ExpectOperands(const std::vector<std::string>& operands, std::size_t count, const char* names);

// The whole life of a command line. `name` is how messages name the command ("pokoran",
// "pokoran-lab replay"). `--help` prints `usage` and gives 0; `--version` prints the program's
// name and version and gives 0; a UsageError from the options or from `run` prints the reason
// and `usage` on standard error and gives 2; otherwise the status of `run`.
int RunCommand(std::string_view name, std::string_view usage, int argc, char** argv,
               std::span<const Option> options,
               const std::function<int(const std::vector<std::string>& operands)>& run);

// A command of a program that has several (pokoran-lab replay, pokoran-ranking serve).
struct Subcommand {
    std::string_view Name;
    int (*Run)(int argc, char** argv);  // argv[0] is the command's name
};

// Runs the command named by argv[1] with argv[1..]; `usage` lists them all and answers
// `--help` (and no command at all, on standard error with status 2).
int RunSubcommand(std::string_view program, std::string_view usage, int argc, char** argv,
                  std::span<const Subcommand> commands);

}  // namespace pokoran::cli
