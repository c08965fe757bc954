#include <charconv>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>

#include "ranking/store/sql_database.h"

namespace pokoran::ranking {
namespace {

std::unique_ptr<pqxx::connection> Connect(const std::string& address) {
    try {
        return std::make_unique<pqxx::connection>(address);
    } catch (const pqxx::broken_connection& error) {
        // libpq's reason comes in indented lines: one line here.
        std::string reason;
        for (const char c : std::string_view(error.what())) {
            if (c == '\n' || c == '\t') {
                if (!reason.empty() && reason.back() != ' ') {
                    reason += ' ';
                }
            } else {
                reason += c;
            }
        }
        while (!reason.empty() && reason.back() == ' ') {
            reason.pop_back();
        }
        throw std::runtime_error("cannot connect to " + ShownAddress(address) + ": " + reason);
    }
}

// Connections opened as needed up to a limit and handed out one per transaction; a broken one
// is dropped and replaced by the next transaction.
class Pool {
  public:
    Pool(std::string address, int limit) : address_(std::move(address)), limit_(limit) {}

    std::unique_ptr<pqxx::connection> Take() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [&] { return !idle_.empty() || open_ < limit_; });
        if (!idle_.empty()) {
            std::unique_ptr<pqxx::connection> connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
        ++open_;
        lock.unlock();
        try {
            return Connect(address_);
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

  private:
    void Forget() {
        const std::lock_guard lock(mutex_);
        --open_;
        available_.notify_one();
    }

    const std::string address_;
    const int limit_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    int open_ = 0;
};

enum class Kind {
    Write,     // a transaction
    Read,      // one statement at a time, each seeing the latest commits: one round trip each
    Snapshot,  // a read-only transaction seeing one moment
};

class PostgresTransaction final : public SqlTransaction {
  public:
    // `schemaLock` waits for the lock that keeps two servers from migrating at once.
    PostgresTransaction(Pool& pool, Kind kind, bool schemaLock)
        : pool_(pool), connection_(pool.Take()) {
        try {
            if (kind == Kind::Read) {
                work_ = std::make_unique<pqxx::nontransaction>(*connection_);
            } else {
                work_ = std::make_unique<pqxx::work>(*connection_);
            }
            if (kind == Kind::Snapshot) {
                work_->exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
            }
            if (schemaLock) {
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
        std::vector<std::string> texts;
        for (const SqlValue& value : parameters) {
            texts.push_back(std::holds_alternative<std::int64_t>(value)
                                ? std::to_string(std::get<std::int64_t>(value))
                                : std::get<std::string>(value));
        }
        const pqxx::result result =
            Preparable(sql)
                ? work_->exec_prepared(
                      Prepared(sql), pqxx::prepare::make_dynamic_params(texts.begin(), texts.end()))
                : work_->exec_params(std::string(sql), pqxx::prepare::make_dynamic_params(
                                                           texts.begin(), texts.end()));
        std::vector<SqlRow> rows;
        for (const pqxx::row& row : result) {
            SqlRow& out = rows.emplace_back();
            for (const pqxx::field& field : row) {
                out.emplace_back(field.is_null() ? "" : field.c_str());
            }
        }
        return rows;
    }

    void Stream(std::string_view sql, const std::function<void(const SqlRowView&)>& take) override {
        struct Row final : SqlRowView {
            const pqxx::row* Current = nullptr;
            std::int64_t Int(int column) const override {
                const pqxx::field field = (*Current)[column];
                std::int64_t value = 0;
                std::from_chars(field.c_str(), field.c_str() + field.size(), value);
                return value;
            }
            std::string_view Text(int column) const override {
                const pqxx::field field = (*Current)[column];
                return {field.c_str(), field.size()};
            }
        } view;
        work_->exec("DECLARE pokoran_scan NO SCROLL CURSOR FOR " + std::string(sql));
        while (true) {
            const pqxx::result batch = work_->exec("FETCH FORWARD 20000 FROM pokoran_scan");
            for (const pqxx::row& row : batch) {
                view.Current = &row;
                take(view);
            }
            if (batch.size() < 20000) {
                break;
            }
        }
        work_->exec("CLOSE pokoran_scan");
    }

    void Commit() override { work_->commit(); }

  private:
    // Queries asked again and again are parsed and planned once a connection: PostgreSQL
    // prepares what reads or writes rows, not schema changes.
    static bool Preparable(std::string_view sql) {
        for (const std::string_view verb : {"SELECT ", "INSERT ", "UPDATE ", "DELETE "}) {
            if (sql.starts_with(verb)) {
                return true;
            }
        }
        return false;
    }
    std::string Prepared(std::string_view sql) {
        const std::string name = "q" + std::to_string(std::hash<std::string_view>()(sql));
        connection_->prepare(name, std::string(sql));  // kept: registering it again is free
        return name;
    }

    void Release() {
        if (connection_ == nullptr) {
            return;
        }
        try {
            work_.reset();  // rolls back unless committed
        } catch (...) {
        }
        pool_.Return(std::move(connection_));
    }

    Pool& pool_;
    std::unique_ptr<pqxx::connection> connection_;
    std::unique_ptr<pqxx::transaction_base> work_;
};

class PostgresListener final : public SqlListener {
  public:
    PostgresListener(const std::string& address, const std::string& channel)
        : connection_(Connect(address)),
          channel_(channel),
          receiver_(*connection_, channel, payloads_) {}

    std::vector<std::string> Wait(std::chrono::milliseconds timeout) override {
        try {
            const long micro = static_cast<long>(timeout.count()) * 1000;
            connection_->await_notification(micro / 1000000, micro % 1000000);
        } catch (const pqxx::broken_connection& error) {
            throw std::runtime_error(std::string("postgresql: notifications lost: ") +
                                     error.what());
        }
        return std::exchange(payloads_, {});
    }

    void Send(const std::string& payload) override {
        try {
            pqxx::nontransaction work(*connection_);
            work.exec_params("SELECT pg_notify($1, $2)", channel_, payload);
        } catch (const pqxx::broken_connection& error) {
            throw std::runtime_error(std::string("postgresql: notifications lost: ") +
                                     error.what());
        }
    }

  private:
    class Receiver final : public pqxx::notification_receiver {
      public:
        Receiver(pqxx::connection& connection, const std::string& channel,
                 std::vector<std::string>& payloads)
            : pqxx::notification_receiver(connection, channel), payloads_(payloads) {}
        void operator()(const std::string& payload, int) override { payloads_.push_back(payload); }

      private:
        std::vector<std::string>& payloads_;
    };

    std::unique_ptr<pqxx::connection> connection_;
    const std::string channel_;
    std::vector<std::string> payloads_;
    Receiver receiver_;
};

// Writes and reads on pools of their own, so that a read never queues behind a write's flush.
class PostgresDatabase final : public SqlDatabase {
  public:
    PostgresDatabase(std::string address, SqlOptions options)
        : address_(std::move(address)),
          writers_(address_, options.ReadConnections),
          readers_(address_, options.ReadConnections) {
        writers_.Return(writers_.Take());  // fail at start, not at the first request
    }

    std::unique_ptr<SqlTransaction> Begin(bool schemaLock) override {
        return std::make_unique<PostgresTransaction>(writers_, Kind::Write, schemaLock);
    }
    std::unique_ptr<SqlTransaction> BeginRead(bool snapshot) override {
        return std::make_unique<PostgresTransaction>(readers_,
                                                     snapshot ? Kind::Snapshot : Kind::Read, false);
    }
    std::unique_ptr<SqlListener> Listen(const std::string& channel) override {
        return std::make_unique<PostgresListener>(address_, channel);
    }
    const SqlDialect& Dialect() const override { return PostgresDialect(); }

  private:
    const std::string address_;
    Pool writers_;
    Pool readers_;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& address, SqlOptions options) {
    return std::make_unique<PostgresDatabase>(address, options);
}

}  // namespace pokoran::ranking
