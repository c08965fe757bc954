// The moderation commands, on the database of a running server or of none: list, remove,
// export; and pass, the PASS the password screen shows.

#include <iostream>
#include <limits>
#include <string>

#include "common/command_line.h"
#include "machine/pass_number.h"
#include "ranking/program/commands.h"
#include "ranking/program/csv_cell.h"
#include "ranking/program/program_paths.h"
#include "ranking/store/store.h"

namespace pokoran::ranking {
namespace {

std::string ListUsage() {
    return "usage: pokoran-ranking list [--database URL]\n"
           "Prints every entry: id, month, coins, name, comment.\n" +
           DatabaseUsage();
}
std::string RemoveUsage() {
    return "usage: pokoran-ranking remove ID [--database URL]\n"
           "Removes the entry with this id (see list).\n" +
           DatabaseUsage();
}
std::string ExportUsage() {
    return "usage: pokoran-ranking export --csv [--database URL]\n"
           "Writes every entry as CSV on standard output.\n" +
           DatabaseUsage();
}
const char* const PassUsage =
    "usage: pokoran-ranking pass COIN\n"
    "Prints the PASS the password screen shows for COIN coins.\n";
}  // namespace

int ListCommand(int argc, char** argv) {
    std::string database = DefaultDatabase();
    const cli::Option table[] = {DatabaseOption(database)};
    return cli::RunCommand(
        "pokoran-ranking list", ListUsage(), argc, argv, table, [&](const auto& operands) {
            cli::ExpectOperands(operands, 0, "");
            const std::unique_ptr<Store> store = OpenExistingStore(database, ModerationOptions());
            for (const Entry& entry : store->AllEntries()) {
                std::cout << entry.Id << "\t" << entry.Month << "\t" << entry.Coins << "\t"
                          << entry.Name << "\t" << entry.Comment << "\n";
            }
            return 0;
        });
}

int RemoveCommand(int argc, char** argv) {
    std::string database = DefaultDatabase();
    const cli::Option table[] = {DatabaseOption(database)};
    return cli::RunCommand(
        "pokoran-ranking remove", RemoveUsage(), argc, argv, table, [&](const auto& operands) {
            cli::ExpectOperands(operands, 1, "ID");
            const std::int64_t id = cli::WholeNumber("ID", operands[0].c_str(), 1,
                                                     std::numeric_limits<std::int64_t>::max());
            const std::unique_ptr<Store> store = OpenExistingStore(database, ModerationOptions());
            if (!store->Remove(id)) {
                std::cerr << "pokoran-ranking: no entry " << id << "\n";
                return 1;
            }
            std::cout << "removed " << id << "\n";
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
            if (!csv) {
                throw cli::UsageError("--csv is needed (CSV is the only format)");
            }
            const std::unique_ptr<Store> store = OpenExistingStore(database, ModerationOptions());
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
            const auto coins = static_cast<std::int32_t>(cli::WholeNumber(
                "COIN", operands[0].c_str(), 0, std::numeric_limits<std::int32_t>::max()));
            std::cout << PassNumber(coins) << "\n";
            return 0;
        });
}

}  // namespace pokoran::ranking
