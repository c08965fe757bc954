// pokoran-ranking: the ranking page the password screen sends players to, and the
// moderation commands on its database.

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "machine/pass_number.h"
#include "ranking/server.h"
#include "ranking/store.h"

namespace {

using namespace pokoran;
using namespace pokoran::ranking;

const std::string DefaultDatabase = "sqlite:ranking.db";

const std::string DatabaseUsage =
    "URL is sqlite:PATH (default " + DefaultDatabase + ") or postgresql://...\n";

const std::string ServeUsage =
    "usage: pokoran-ranking serve [--listen HOST:PORT] [--database URL] [--threads N]\n"
    "                             [--submissions-per-minute N]\n"
    "Serves the ranking page. HOST:PORT defaults to the host and port of " +
    std::string(RankingPageAddress) + "; an IPv6 host goes in brackets ([::1]:8080).\n" +
    "--threads defaults to " + std::to_string(ServerOptions{}.Threads) +
    ", --submissions-per-minute (per client address, 0 for no limit) to " +
    std::to_string(static_cast<int>(ServerOptions{}.SubmissionsPerMinute)) + ".\n" + DatabaseUsage;
const std::string ListUsage =
    "usage: pokoran-ranking list [--database URL]\n"
    "Prints every entry: id, month, coins, name, comment.\n" +
    DatabaseUsage;
const std::string RemoveUsage =
    "usage: pokoran-ranking remove ID [--database URL]\n"
    "Removes the entry with this id (see list).\n" +
    DatabaseUsage;
const std::string ExportUsage =
    "usage: pokoran-ranking export --csv [--database URL]\n"
    "Writes every entry as CSV on standard output.\n" +
    DatabaseUsage;
const std::string PassUsage =
    "usage: pokoran-ranking pass COIN\n"
    "Prints the PASS the password screen shows for COIN coins.\n";
const std::string Usage =
    "usage: pokoran-ranking COMMAND [ARGS]   (pokoran-ranking COMMAND --help for its options)\n"
    "  serve     the ranking page\n"
    "  list      every entry\n"
    "  remove    remove one entry\n"
    "  export    every entry as CSV\n"
    "  pass      the PASS for a coin count\n";

cli::Option DatabaseOption(std::string& database) {
    return {"database", "URL", 1, [&database](auto values) { database = values[0]; }};
}

// HOST:PORT or [IPV6]:PORT, or the host and port of an http:// address; "localhost" binds
// IPv4 loopback.
bool SplitAddress(std::string text, std::string& host, int& port) {
    port = 80;
    if (text.starts_with("http://")) {
        text = text.substr(7);
        text = text.substr(0, text.find('/'));
    }
    const std::size_t colon = text.rfind(':');
    const std::size_t bracket = text.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::string digits = text.substr(colon + 1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (error != std::errc() || end != digits.data() + digits.size() || port < 0 ||
            port > 65535) {
            return false;
        }
        text = text.substr(0, colon);
    }
    if (text.starts_with('[') && text.ends_with(']')) {
        text = text.substr(1, text.size() - 2);
    }
    host = text == "localhost" ? "127.0.0.1" : text;
    return !host.empty();
}

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

int Serve(int argc, char** argv) {
    std::string database = DefaultDatabase;
    std::string listen(RankingPageAddress);
    ServerOptions options;
    const cli::Option table[] = {
        DatabaseOption(database),
        {"listen", "HOST:PORT", 1, [&](auto values) { listen = values[0]; }},
        {"threads", "N", 1,
         [&](auto values) {
             options.Threads = static_cast<int>(cli::WholeNumber("--threads", values[0], 1, 1024));
         }},
        {"submissions-per-minute", "N", 1,
         [&](auto values) {
             options.SubmissionsPerMinute = static_cast<double>(
                 cli::WholeNumber("--submissions-per-minute", values[0], 0, 1000000));
         }},
    };
    return cli::RunCommand(
        "pokoran-ranking serve", ServeUsage, argc, argv, table, [&](const auto& operands) {
            cli::ExpectOperands(operands, 0, "");
            std::string host;
            int port = 0;
            if (!SplitAddress(listen, host, port)) {
                throw cli::UsageError("--listen must be HOST:PORT or [IPV6]:PORT, not '" + listen +
                                      "'");
            }
            // SIGINT and SIGTERM are taken by one thread that stops the server; every other
            // thread, started after this, leaves them blocked.
            sigset_t stopSignals;
            sigemptyset(&stopSignals);
            sigaddset(&stopSignals, SIGINT);
            sigaddset(&stopSignals, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
            signal(SIGPIPE, SIG_IGN);

            Store store(OpenSqlDatabase(database));
            RankingServer server(store, options);
            const int bound = server.Bind(host, port);
            if (bound < 0) {
                std::cerr << "pokoran-ranking: cannot listen on " << host << ":" << port << "\n";
                return 1;
            }
            std::cout << "pokoran-ranking: serving http://" << host << ":" << bound << "/ from "
                      << (database.starts_with("sqlite:") ? database : std::string("PostgreSQL"))
                      << std::endl;
            std::thread stopper([&] {
                int signal = 0;
                sigwait(&stopSignals, &signal);
                server.Stop();
            });
            const bool served = server.Serve();
            pthread_kill(stopper.native_handle(),
                         SIGTERM);  // wakes it when the server stopped itself
            stopper.join();
            return served ? 0 : 1;
        });
}

int List(int argc, char** argv) {
    std::string database = DefaultDatabase;
    const cli::Option table[] = {DatabaseOption(database)};
    return cli::RunCommand(
        "pokoran-ranking list", ListUsage, argc, argv, table, [&](const auto& operands) {
            cli::ExpectOperands(operands, 0, "");
            Store store(OpenSqlDatabase(database));
            for (const Entry& entry : store.AllEntries()) {
                std::cout << entry.Id << "\t" << entry.Month << "\t" << entry.Coins << "\t"
                          << entry.Name << "\t" << entry.Comment << "\n";
            }
            return 0;
        });
}

int Remove(int argc, char** argv) {
    std::string database = DefaultDatabase;
    const cli::Option table[] = {DatabaseOption(database)};
    return cli::RunCommand(
        "pokoran-ranking remove", RemoveUsage, argc, argv, table, [&](const auto& operands) {
            cli::ExpectOperands(operands, 1, "ID");
            const std::int64_t id = cli::WholeNumber("ID", operands[0].c_str(), 1,
                                                     std::numeric_limits<std::int64_t>::max());
            Store store(OpenSqlDatabase(database));
            if (!store.Remove(id)) {
                std::cerr << "pokoran-ranking: no entry " << id << "\n";
                return 1;
            }
            std::cout << "removed " << id << "\n";
            return 0;
        });
}

int Export(int argc, char** argv) {
    std::string database = DefaultDatabase;
    bool csv = false;
    const cli::Option table[] = {DatabaseOption(database),
                                 {"csv", nullptr, 0, [&](auto) { csv = true; }}};
    return cli::RunCommand(
        "pokoran-ranking export", ExportUsage, argc, argv, table, [&](const auto& operands) {
            cli::ExpectOperands(operands, 0, "");
            if (!csv) {
                throw cli::UsageError("--csv is needed (CSV is the only format)");
            }
            Store store(OpenSqlDatabase(database));
            std::cout << "id,month,name,coins,comment,date\n";
            for (const Entry& entry : store.AllEntries()) {
                std::cout << entry.Id << "," << entry.Month << "," << CsvField(entry.Name) << ","
                          << entry.Coins << "," << CsvField(entry.Comment) << ","
                          << DateTimeOf(entry.CreatedMs) << "\n";
            }
            return 0;
        });
}

int Pass(int argc, char** argv) {
    return cli::RunCommand(
        "pokoran-ranking pass", PassUsage, argc, argv, {}, [&](const auto& operands) {
            cli::ExpectOperands(operands, 1, "COIN");
            const auto coins = static_cast<std::int32_t>(cli::WholeNumber(
                "COIN", operands[0].c_str(), 0, std::numeric_limits<std::int32_t>::max()));
            std::cout << PassNumber(coins) << "\n";
            return 0;
        });
}

constexpr cli::Subcommand Commands[] = {
    {"serve", Serve}, {"list", List}, {"remove", Remove}, {"export", Export}, {"pass", Pass},
};

}  // namespace

int main(int argc, char** argv) {
    try {
        return cli::RunSubcommand("pokoran-ranking", Usage, argc, argv, Commands);
    } catch (const std::exception& error) {
        std::cerr << "pokoran-ranking: " << error.what() << "\n";
        return 1;
    }
}
