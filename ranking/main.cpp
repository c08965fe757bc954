// pokoran-ranking: the ranking page the password screen sends players to, and the
// moderation commands on its database.

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "machine/pass_number.h"
#include "ranking/server.h"
#include "ranking/store.h"
#include "tools/lab_args.h"

namespace {

using namespace pokoran;
using namespace pokoran::ranking;

constexpr const char* Usage =
    "usage: pokoran-ranking serve [--listen HOST:PORT] [--database URL] [--threads N]\n"
    "                             [--submissions-per-minute N]\n"
    "       pokoran-ranking list [--database URL]\n"
    "       pokoran-ranking remove ID [--database URL]\n"
    "       pokoran-ranking export --csv [--database URL]\n"
    "       pokoran-ranking pass COIN\n"
    "URL is sqlite:PATH (default sqlite:ranking.db) or postgresql://...\n";

struct Arguments {
    std::string Command;
    std::vector<std::string> Positional;
    std::string Database = "sqlite:ranking.db";
    std::string Listen;
    int Threads = 64;
    double SubmissionsPerMinute = 10;
    bool Csv = false;
};

bool ParseNumber(const std::string& text, auto& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// HOST:PORT, or the host and port of an http:// address; "localhost" binds IPv4 loopback.
bool SplitAddress(std::string text, std::string& host, int& port) {
    port = 80;
    if (text.starts_with("http://")) {
        text = text.substr(7);
        text = text.substr(0, text.find('/'));
    }
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        if (!ParseNumber(text.substr(colon + 1), port) || port < 0 || port > 65535) {
            return false;
        }
        text = text.substr(0, colon);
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

int Serve(const Arguments& arguments) {
    std::string host;
    int port = 0;
    const std::string listen =
        arguments.Listen.empty() ? std::string(RankingPageAddress) : arguments.Listen;
    if (!SplitAddress(listen, host, port)) {
        std::cerr << "pokoran-ranking: cannot read the address " << listen << "\n";
        return 2;
    }
    // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread,
    // started after this, leaves them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Store store(OpenSqlDatabase(arguments.Database));
    ServerOptions options;
    options.Threads = arguments.Threads;
    options.SubmissionsPerMinute = arguments.SubmissionsPerMinute;
    RankingServer server(store, options);
    const int bound = server.Bind(host, port);
    if (bound < 0) {
        std::cerr << "pokoran-ranking: cannot listen on " << host << ":" << port << "\n";
        return 1;
    }
    std::cout << "pokoran-ranking: serving http://" << host << ":" << bound << "/ from "
              << (arguments.Database.starts_with("sqlite:") ? arguments.Database
                                                            : std::string("PostgreSQL"))
              << std::endl;
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    const bool served = server.Serve();
    pthread_kill(stopper.native_handle(), SIGTERM);  // wakes it when the server stopped itself
    stopper.join();
    return served ? 0 : 1;
}

int Run(const Arguments& arguments) {
    if (arguments.Command == "serve" && arguments.Positional.empty()) {
        return Serve(arguments);
    }
    if (arguments.Command == "pass" && arguments.Positional.size() == 1) {
        std::int32_t coins = 0;
        if (!ParseNumber(arguments.Positional[0], coins) || coins < 0) {
            std::cerr << Usage;
            return 2;
        }
        std::cout << PassNumber(coins) << "\n";
        return 0;
    }
    if (arguments.Command == "list" && arguments.Positional.empty()) {
        Store store(OpenSqlDatabase(arguments.Database));
        for (const Entry& entry : store.AllEntries()) {
            std::cout << entry.Id << "\t" << entry.Month << "\t" << entry.Coins << "\t"
                      << entry.Name << "\t" << entry.Comment << "\n";
        }
        return 0;
    }
    if (arguments.Command == "remove" && arguments.Positional.size() == 1) {
        std::int64_t id = 0;
        if (!ParseNumber(arguments.Positional[0], id)) {
            std::cerr << Usage;
            return 2;
        }
        Store store(OpenSqlDatabase(arguments.Database));
        if (!store.Remove(id)) {
            std::cerr << "pokoran-ranking: no entry " << id << "\n";
            return 1;
        }
        std::cout << "removed " << id << "\n";
        return 0;
    }
    if (arguments.Command == "export" && arguments.Csv && arguments.Positional.empty()) {
        Store store(OpenSqlDatabase(arguments.Database));
        std::cout << "id,month,name,coins,comment,date\n";
        for (const Entry& entry : store.AllEntries()) {
            std::cout << entry.Id << "," << entry.Month << "," << CsvField(entry.Name) << ","
                      << entry.Coins << "," << CsvField(entry.Comment) << ","
                      << DateTimeOf(entry.CreatedMs) << "\n";
        }
        return 0;
    }
    std::cerr << Usage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << Usage;
        return 2;
    }
    Arguments arguments;
    arguments.Command = argv[1];
    const lab::LabOption options[] = {
        {"database", "URL", 1, [&](auto values) { arguments.Database = values[0]; }},
        {"listen", "HOST:PORT", 1, [&](auto values) { arguments.Listen = values[0]; }},
        {"threads", "N", 1,
         [&](auto values) {
             arguments.Threads =
                 static_cast<int>(lab::WholeNumber("--threads", values[0], 1, 1024));
         }},
        {"submissions-per-minute", "N", 1,
         [&](auto values) {
             arguments.SubmissionsPerMinute = static_cast<double>(
                 lab::WholeNumber("--submissions-per-minute", values[0], 0, 1000000));
         }},
        {"csv", nullptr, 0, [&](auto) { arguments.Csv = true; }},
    };
    try {
        // The command word stands where getopt expects the program's name.
        const lab::ParsedArguments parsed = lab::ParseArguments(argc - 1, argv + 1, options);
        if (parsed.Help || arguments.Command == "--help") {
            std::cout << Usage;
            return 0;
        }
        arguments.Positional = parsed.Operands;
    } catch (const lab::UsageError& error) {
        std::cerr << "pokoran-ranking: " << error.what() << '\n' << Usage;
        return 2;
    }
    try {
        return Run(arguments);
    } catch (const std::exception& error) {
        std::cerr << "pokoran-ranking: " << error.what() << "\n";
        return 1;
    }
}
