/*
 * Runs the ranking's SQL on PostgreSQL through a small shared pool of connections. Begin builds a
 * transaction, which takes a connection, runs statements on it and gives it back when destroyed;
 * uncommitted work is rolled back at that point. mutex_ guards idle_ and open_, and available_
 * wakes threads waiting for an idle connection or for room to open one. A transaction refers to
 * its database, so the database has to outlive it.
 */
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>

#include "ranking/sql_database.h"

namespace pokoran::ranking {
namespace {

// Connections for the server's threads: a few are opened as needed and handed out one per
// transaction; a broken one is dropped and replaced by the next request.
class PostgresDatabase final : public SqlDatabase {
  public:
    explicit PostgresDatabase(std::string address) : address_(std::move(address)) {
        Return(Open());  // fail at start, not at the first request
    }

    std::unique_ptr<SqlTransaction> Begin(bool schemaLock) override;
    bool IsPostgres() const override { return true; }

    // Blocks while all MaxConnections connections are in use. Each one taken must end in exactly
    // one Return or Forget, or its place in the pool is lost.
    std::unique_ptr<pqxx::connection> Take() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [&] { return !idle_.empty() || open_ < MaxConnections; });
        if (!idle_.empty()) {
            std::unique_ptr<pqxx::connection> connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
        // The place is counted before unlocking, so other threads can't exceed the limit while
        // this one connects, and a slow connect does not hold up the pool. If it fails, Forget
        // gives the place back.
        ++open_;
        lock.unlock();
        try {
            return Open();
        } catch (...) {
            Forget();
            throw;
        }
    }

    void Return(std::unique_ptr<pqxx::connection> connection) {
        if (!connection->is_open()) {
            Forget();
            return;
        }
        const std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
        available_.notify_one();
    }

    void Forget() {
        const std::lock_guard lock(mutex_);
        --open_;
        available_.notify_one();
    }

  private:
    static constexpr int MaxConnections = 4;

    std::unique_ptr<pqxx::connection> Open() {
        try {
            return std::make_unique<pqxx::connection>(address_);
        } catch (const pqxx::broken_connection& error) {
            throw std::runtime_error(std::string("postgresql: cannot connect: ") + error.what());
        }
    }

    std::string address_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    int open_ = 1;  // counts the first connection, opened by the constructor
};

class PostgresTransaction final : public SqlTransaction {
  public:
    PostgresTransaction(PostgresDatabase& database, bool schemaLock)
        : database_(database), connection_(database.Take()) {
        // A constructor that throws gets no destructor call, so the connection has to be given
        // back here.
        try {
            work_ = std::make_unique<pqxx::work>(*connection_);
            if (schemaLock) {
                // Held until this transaction ends, so a second one asking for the same number
                // waits.
                work_->exec("SELECT pg_advisory_xact_lock(7261726)");
            }
        } catch (...) {
            Release();
            throw;
        }
    }
    ~PostgresTransaction() override { Release(); }

    std::vector<SqlRow> Run(std::string_view sql,
                            const std::vector<SqlValue>& parameters) override {
        // All values are sent as text; this vector has to live through the call, which reads from
        // its iterators.
        std::vector<std::string> texts;
        for (const SqlValue& value : parameters) {
            texts.push_back(std::holds_alternative<std::int64_t>(value)
                                ? std::to_string(std::get<std::int64_t>(value))
                                : std::get<std::string>(value));
        }
        const pqxx::result result = work_->exec_params(
            std::string(sql), pqxx::prepare::make_dynamic_params(texts.begin(), texts.end()));
        std::vector<SqlRow> rows;
        for (const pqxx::row& row : result) {
            SqlRow& out = rows.emplace_back();
            for (const pqxx::field& field : row) {
                // A null comes out as empty text, so callers can't tell the two apart.
                out.emplace_back(field.is_null() ? "" : field.c_str());
            }
        }
        return rows;
    }

    void Commit() override { work_->commit(); }

  private:
    void Release() {
        if (connection_ == nullptr) {
            return;
        }
        try {
            // The work has to go before its connection is handed on, as it still uses it. Errors
            // are swallowed because this also runs in the destructor.
            work_.reset();  // rolls back unless committed
        } catch (...) {
        }
        database_.Return(std::move(connection_));
    }

    PostgresDatabase& database_;
    std::unique_ptr<pqxx::connection> connection_;
    std::unique_ptr<pqxx::work> work_;
};

std::unique_ptr<SqlTransaction> PostgresDatabase::Begin(bool schemaLock) {
    return std::make_unique<PostgresTransaction>(*this, schemaLock);
}

}  // namespace

std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& address) {
    return std::make_unique<PostgresDatabase>(address);
}

}  // namespace pokoran::ranking
