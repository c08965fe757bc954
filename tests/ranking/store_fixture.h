#pragma once
// Opens a Store on an empty database of either kind: a fresh SQLite file, or the shared
// PostgreSQL server this test program starts once, emptied before each test.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "postgres_server.h"
#include "ranking/store/store.h"

namespace pokoran::testing {

// Waits up to `limit` for `done`; true when it came.
template <typename Condition>
bool Eventually(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline PostgresServer& SharedPostgres() {
    static PostgresServer server;
    return server;
}

class EmptyDatabase {
  public:
    explicit EmptyDatabase(const std::string& kind) {
        if (kind == "postgres") {
            address_ = SharedPostgres().Address();
            const auto database = ranking::OpenPostgres(address_, {});
            const auto tx = database->Begin();
            tx->Run(
                "DROP TABLE IF EXISTS run_segments, run_starts, runs, entries, schema_version,"
                " changes, submission_limits");
            tx->Commit();
        } else {
            char pattern[] = "/tmp/pokoran-ranking-XXXXXX";
            directory_ = ::mkdtemp(pattern);
            address_ = "sqlite:" + directory_ + "/ranking.db";
        }
    }
    ~EmptyDatabase() {
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }
    EmptyDatabase(const EmptyDatabase&) = delete;
    EmptyDatabase& operator=(const EmptyDatabase&) = delete;

    const std::string& Address() const { return address_; }
    std::unique_ptr<ranking::Store> Open(ranking::SqlOptions options = {}) const {
        return std::make_unique<ranking::Store>(ranking::OpenSqlDatabase(address_, options));
    }

  private:
    std::string address_;
    std::string directory_;
};

}  // namespace pokoran::testing
