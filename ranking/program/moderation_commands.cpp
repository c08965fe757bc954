// The moderation commands, on the database of a running server or of none: list, remove,
// export; and pass, the PASS the password screen shows.

#include <chrono>
#include <iostream>
#include <limits>
#include <string>

#include "common/command_line.h"
#include "machine/pass_number.h"
#include "ranking/program/commands.h"
#include "ranking/program/csv_cell.h"
#include "ranking/program/program_paths.h"
#include "ranking/store/run_store.h"
#include "ranking/store/store.h"

namespace pokoran::ranking {
namespace {

// The columns named here have to follow what ListCommand prints.
std::string ListUsage() {
    return "usage: pokoran-ranking list [--held] [--database URL]\n"
           "Prints every entry: id, month, coins, name, comment.\n"
           "  --held   the verified runs held for moderation instead: run, COIN, games,\n"
           "           luck percentile, name, comment (approve RUN shows one, remove --run\n"
           "           RUN takes it away)\n" +
           DatabaseUsage();
}
std::string RemoveUsage() {
    return "usage: pokoran-ranking remove ID [--run] [--database URL]\n"
           "Removes the entry with this id (see list), or with --run the verified run.\n" +
           DatabaseUsage();
}
std::string ApproveUsage() {
    return "usage: pokoran-ranking approve RUN [--database URL]\n"
           "Shows a verified run held for moderation (see list --held) on the board.\n" +
           DatabaseUsage();
}

// Accepts exactly one operand, a whole number from 1 to the largest 64-bit value. Callers run it
// before opening the store, so a mistyped id never reaches the database.
std::int64_t IdOperand(const std::vector<std::string>& operands, const char* name) {
    cli::ExpectOperands(operands, 1, name);
    return cli::WholeNumber(name, operands[0].c_str(), 1, std::numeric_limits<std::int64_t>::max());
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
std::string ExportUsage() {
    return "usage: pokoran-ranking export --csv [--database URL]\n"
           "Writes every entry as CSV on standard output.\n" +
           DatabaseUsage();
}
// A plain constant, unlike the other usage texts: pass opens no database and so adds nothing from
// DatabaseUsage().
const char* const PassUsage =
    "usage: pokoran-ranking pass COIN\n"
    "Prints the PASS the password screen shows for COIN coins.\n";
}  // namespace

// Prints one tab-separated line per entry, or with --held per held run. The option callback sets
// held by reference, and the body reads it once RunCommand has handled the options. Finding
// nothing prints nothing and still returns 0.
int ListCommand(int argc, char** argv) {
    std::string database = DefaultDatabase();
    bool held = false;
    const cli::Option table[] = {DatabaseOption(database),
                                 {"held", nullptr, 0, [&](auto) { held = true; }}};
    return cli::RunCommand(
        "pokoran-ranking list", ListUsage(), argc, argv, table, [&](const auto& operands) {
            cli::ExpectOperands(operands, 0, "");
            const std::unique_ptr<Store> store = OpenExistingStore(database, ModerationOptions());
            if (held) {
                // Runs are read through the database the store already opened. store is declared
                // before runs and so is destroyed after it, which keeps the database there while
                // runs is in use.
                RunStore runs(store->Database());
                for (const RunEntry& run : runs.WithStatus(RunStatus::Held)) {
                    // The column order differs from the entries below: COIN is second here and
                    // third there. A run without a percentile prints a dash, so the line keeps its
                    // six columns.
                    std::cout << run.Id << "\t" << run.Coins << "\t" << run.Games << "\t"
                              << (run.Percentile ? std::to_string(*run.Percentile) : "-") << "\t"
                              << run.Name << "\t" << run.Comment << "\n";
                }
                return 0;
            }
            for (const Entry& entry : store->AllEntries()) {
                std::cout << entry.Id << "\t" << entry.Month << "\t" << entry.Coins << "\t"
                          << entry.Name << "\t" << entry.Comment << "\n";
            }
            return 0;
        });
}

// The number is read as an entry id or, with --run, as a run id, so leaving the option out
// addresses an entry. An id that matches nothing gives status 1, which lets scripts tell it from a
// removal.
int RemoveCommand(int argc, char** argv) {
    std::string database = DefaultDatabase();
    bool run = false;
    const cli::Option table[] = {DatabaseOption(database),
                                 {"run", nullptr, 0, [&](auto) { run = true; }}};
    return cli::RunCommand(
        "pokoran-ranking remove", RemoveUsage(), argc, argv, table, [&](const auto& operands) {
            const std::int64_t id = IdOperand(operands, "ID");
            const std::unique_ptr<Store> store = OpenExistingStore(database, ModerationOptions());
            if (run) {
                RunStore runs(store->Database());
                // A run is taken down by a status change stamped with the current time, where an
                // entry goes through Store::Remove.
                if (!runs.SetStatus(id, RunStatus::Removed, NowMs())) {
                    std::cerr << "pokoran-ranking: no run " << id << " to remove\n";
                    return 1;
                }
                std::cout << "removed run " << id << "\n";
                return 0;
            }
            if (!store->Remove(id)) {
                std::cerr << "pokoran-ranking: no entry " << id << "\n";
                return 1;
            }
            std::cout << "removed " << id << "\n";
            return 0;
        });
}

// Takes a run id as printed in the first column of list --held and sets that run to Shown. When
// SetStatus returns false, nothing is reported as approved and the status is 1.
int ApproveCommand(int argc, char** argv) {
    std::string database = DefaultDatabase();
    const cli::Option table[] = {DatabaseOption(database)};
    return cli::RunCommand(
        "pokoran-ranking approve", ApproveUsage(), argc, argv, table, [&](const auto& operands) {
            const std::int64_t id = IdOperand(operands, "RUN");
            const std::unique_ptr<Store> store = OpenExistingStore(database, ModerationOptions());
            RunStore runs(store->Database());
            if (!runs.SetStatus(id, RunStatus::Shown, NowMs())) {
                std::cerr << "pokoran-ranking: no held run " << id << "\n";
                return 1;
            }
            std::cout << "approved run " << id << "\n";
            return 0;
        });
}

int ExportCommand(int argc, char** argv) {
    std::string database = DefaultDatabase();
    bool csv = false;
    const cli::Option table[] = {DatabaseOption(database),
                                 {"csv", nullptr, 0, [&](auto) { csv = true; }}};
    return cli::RunCommand(
        "pokoran-ranking export", ExportUsage(), argc, argv, table, [&](const auto& operands) {
            cli::ExpectOperands(operands, 0, "");
            // Checked before the store is opened, so leaving out --csv fails without touching the
            // database or writing a header.
            if (!csv) {
                throw cli::UsageError("--csv is needed (CSV is the only format)");
            }
            const std::unique_ptr<Store> store = OpenExistingStore(database, ModerationOptions());
            // The header has to match the order of the fields below, which is not that of list:
            // name comes before coins. It is written even when there are no entries.
            std::cout << "id,month,name,coins,comment,date\n";
            for (const Entry& entry : store->AllEntries()) {
                std::cout << entry.Id << "," << entry.Month << "," << CsvTextCell(entry.Name) << ","
                          << entry.Coins << "," << CsvTextCell(entry.Comment) << ","
                          << DateTimeOf(entry.CreatedMs) << "\n";
            }
            return 0;
        });
}

int PassCommand(int argc, char** argv) {
    return cli::RunCommand(
        "pokoran-ranking pass", PassUsage, argc, argv, {}, [&](const auto& operands) {
            cli::ExpectOperands(operands, 1, "COIN");
            // The range makes the cast lossless: 2147483647 is the largest count accepted, and a
            // negative one never reaches PassNumber.
            const auto coins = static_cast<std::int32_t>(cli::WholeNumber(
                "COIN", operands[0].c_str(), 0, std::numeric_limits<std::int32_t>::max()));
            std::cout << PassNumber(coins) << "\n";
            return 0;
        });
}

}  // namespace pokoran::ranking
