#pragma once
// One command-line reader for every lab command: getopt_long underneath, so options come in
// any order, as `--name value` or `--name=value`, and `--help` works everywhere.

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pokoran::lab {

// A command line the command cannot run with; the text names the argument and what it may be.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct LabOption {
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
    std::vector<std::string> Operands;
};

// Reads argv[1..] (argv[0] names the command) against `options`; throws UsageError for an
// unknown option or a missing value.
ParsedArguments ParseArguments(int argc, char** argv, std::span<const LabOption> options);

// The whole life of a command line: `--help` prints `usage` and gives 0, a UsageError prints
// the reason and `usage` on standard error and gives 2; otherwise the status of `run`.
int RunCommand(const char* command, const char* usage, int argc, char** argv,
               std::span<const LabOption> options,
               const std::function<int(const std::vector<std::string>& operands)>& run);

// Throws UsageError unless there are exactly `count` operands, called `names` in the message.
void ExpectOperands(const std::vector<std::string>& operands, std::size_t count, const char* names);

}  // namespace pokoran::lab
