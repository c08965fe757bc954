// pokoran-ranking: the ranking page the password screen sends players to, and the
// moderation commands on its database.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "machine/pass_number.h"
#include "ranking/client_address.h"
#include "ranking/leaderboard.h"
#include "ranking/server.h"
#include "ranking/service_defaults.h"
#include "ranking/store.h"

namespace {

using namespace pokoran;
using namespace pokoran::ranking;

// The program's own path, and whether it runs from its build tree (where the web edition and a
// working-directory database sit beside it) rather than installed.
const std::filesystem::path Self = [] {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}();
const bool RunsFromBuildTree = [] {
    std::error_code error;
    return !Self.empty() &&
           Self.parent_path() == std::filesystem::weakly_canonical(POKORAN_BUILD_DIR, error);
}();

// Where /play/ is served from without --play-dir: the web edition built beside this program,
// or the copy installed under the program's own prefix (so any prefix and an unpacked package
// work).
std::filesystem::path DefaultPlayDirectory() {
    if (RunsFromBuildTree) {
        return Self.parent_path() / "web";
    }
    const std::filesystem::path prefix =
        Self.empty() ? std::filesystem::path("/usr") : Self.parent_path().parent_path();
    return prefix / POKORAN_INSTALLED_PLAY_DIR;
}

const std::string DefaultDatabase = DefaultDatabaseAddress(
    RunsFromBuildTree, POKORAN_RANKING_DEFAULTS_FILE, POKORAN_RANKING_STATE_DIR);

const std::string DatabaseUsage =
    "URL is sqlite:PATH or postgresql://... (default " + ShownAddress(DefaultDatabase) + ")\n";

const ServerOptions Defaults;

const std::string ServeUsage =
    "usage: pokoran-ranking serve [--listen HOST:PORT] [--database URL] [--threads N]\n"
    "          [--submissions-per-minute N] [--trusted-proxy ADDR[,ADDR...]] [--play-dir DIR]\n"
    "          [--max-connections N] [--max-connections-per-address N]\n"
    "Serves the ranking page, and the game's web edition at /play/.\n"
    "  --listen HOST:PORT   default: the host and port of " +
    std::string(RankingPageAddress) +
    "\n                       (an IPv6 host goes in brackets: [::1]:8080)\n" +
    "  --threads N          threads serving connections (default: one per core)\n" +
    "  --submissions-per-minute N   per client address, 0 for no limit (default " +
    std::to_string(Defaults.SubmissionsPerMinute) + ")\n" +
    "  --trusted-proxy ADDR[,ADDR...]   reverse proxies (addresses or networks such as\n"
    "                       10.0.0.0/8) whose X-Forwarded-For names the client (default none)\n"
    "  --play-dir DIR       the web edition's files (default " +
    DefaultPlayDirectory().string() + ")\n" + "  --max-connections N  open at once (default " +
    std::to_string(Defaults.Limits.MaxConnections) + ")\n" +
    "  --max-connections-per-address N   open at once from one client address, trusted\n"
    "                       proxies aside (default " +
    std::to_string(Defaults.Limits.MaxConnectionsPerAddress) + ")\n" + DatabaseUsage;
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

// Moderation runs beside a busy server: it waits for the write lock rather than fail. It
// opens only a ranking database that is there: run in the wrong place it says so.
SqlOptions ModerationOptions() {
    SqlOptions options;
    options.ReadConnections = 1;
    options.BusyTimeout = std::chrono::seconds(60);
    return options;
}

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

// A CSV cell of text players wrote. Spreadsheets run a cell beginning with = + - @ as a
// formula, some also after a leading tab or CR: such a cell gets a leading apostrophe, which
// they show as text. Then it is quoted when it holds a separator, a quote or a line break.
std::string CsvTextCell(const std::string& text) {
    std::string cell = text;
    if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos) {
        cell.insert(0, 1, '\'');
    }
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// Room for every connection the limits allow: the soft limit on open files up to the hard one.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int Serve(int argc, char** argv) {
    std::string database = DefaultDatabase;
    std::string listen(RankingPageAddress);
    ServerOptions options;
    options.Limits.Threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    options.PlayDirectory = DefaultPlayDirectory();
    const cli::Option table[] = {
        DatabaseOption(database),
        {"listen", "HOST:PORT", 1, [&](auto values) { listen = values[0]; }},
        {"threads", "N", 1,
         [&](auto values) {
             options.Limits.Threads =
                 static_cast<int>(cli::WholeNumber("--threads", values[0], 1, 256));
         }},
        {"submissions-per-minute", "N", 1,
         [&](auto values) {
             options.SubmissionsPerMinute = static_cast<int>(
                 cli::WholeNumber("--submissions-per-minute", values[0], 0, 1000000));
         }},
        {"trusted-proxy", "ADDR[,ADDR...]", 1,
         [&](auto values) {
             try {
                 TrustedProxies::Parse(values[0]);
             } catch (const std::invalid_argument& bad) {
                 throw cli::UsageError(std::string("--trusted-proxy must be addresses or "
                                                   "networks separated by commas, not '") +
                                       bad.what() + "'");
             }
             options.TrustedProxies = values[0];
         }},
        {"play-dir", "DIR", 1, [&](auto values) { options.PlayDirectory = values[0]; }},
        {"max-connections", "N", 1,
         [&](auto values) {
             options.Limits.MaxConnections = static_cast<std::size_t>(
                 cli::WholeNumber("--max-connections", values[0], 1, 1000000));
         }},
        {"max-connections-per-address", "N", 1,
         [&](auto values) {
             options.Limits.MaxConnectionsPerAddress = static_cast<std::size_t>(
                 cli::WholeNumber("--max-connections-per-address", values[0], 1, 1000000));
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

            RaiseOpenFileLimit();

            const auto loading = std::chrono::steady_clock::now();
            Store store(OpenSqlDatabase(database));
            Leaderboard leaderboard(store, {});
            leaderboard.Start();
            std::cerr
                << "pokoran-ranking: " << leaderboard.Ranks().Size(AllTime) << " names ranked in "
                << std::chrono::duration<double>(std::chrono::steady_clock::now() - loading).count()
                << " s" << std::endl;
            RankingServer server(leaderboard, options);
            if (server.PlayAvailable()) {
                std::cerr << "pokoran-ranking: the game at /play/ from "
                          << options.PlayDirectory.string() << std::endl;
            } else {
                std::cerr << "pokoran-ranking: /play/ answers 404: no directory "
                          << options.PlayDirectory.string()
                          << " (make web builds the game's web edition; --play-dir names another)"
                          << std::endl;
            }
            std::string error;
            const int bound = server.Bind(host, port, error);
            if (bound < 0) {
                std::cerr << "pokoran-ranking: cannot listen on " << host << ":" << port << ": "
                          << error << "\n";
                return 1;
            }
            std::cout << "pokoran-ranking: serving http://"
                      << (host.find(':') != std::string::npos ? "[" + host + "]" : host) << ":"
                      << bound << "/ from "
                      << (database.starts_with("sqlite:") ? database : std::string("PostgreSQL"))
                      << std::endl;
            std::thread stopper([&] {
                int signal = 0;
                sigwait(&stopSignals, &signal);
                server.Stop();
            });
            server.Serve();
            pthread_kill(stopper.native_handle(),
                         SIGTERM);  // wakes it when the server stopped itself
            stopper.join();
            return 0;
        });
}

int List(int argc, char** argv) {
    std::string database = DefaultDatabase;
    const cli::Option table[] = {DatabaseOption(database)};
    return cli::RunCommand(
        "pokoran-ranking list", ListUsage, argc, argv, table, [&](const auto& operands) {
            cli::ExpectOperands(operands, 0, "");
            const std::unique_ptr<Store> store = OpenExistingStore(database, ModerationOptions());
            for (const Entry& entry : store->AllEntries()) {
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
            const std::unique_ptr<Store> store = OpenExistingStore(database, ModerationOptions());
            if (!store->Remove(id)) {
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
