#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

#include "ranking/sql_database.h"

namespace pokoran::ranking {
namespace {

class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_,
                               nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(const std::vector<SqlValue>& parameters) {
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(statement_, name.c_str());
            if (index == 0) {
                continue;  // a parameter this query does not use
            }
            const int rc =
                std::holds_alternative<std::int64_t>(parameters[i])
                    ? sqlite3_bind_int64(statement_, index, std::get<std::int64_t>(parameters[i]))
                    : sqlite3_bind_text(
                          statement_, index, std::get<std::string>(parameters[i]).data(),
                          static_cast<int>(std::get<std::string>(parameters[i]).size()),
                          SQLITE_TRANSIENT);
            Check(rc);
        }
    }

    std::vector<SqlRow> Rows() {
        std::vector<SqlRow> rows;
        for (int rc; (rc = sqlite3_step(statement_)) != SQLITE_DONE;) {
            if (rc != SQLITE_ROW) {
                Check(rc);
            }
            SqlRow& row = rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(statement_); ++c) {
                const auto* text = sqlite3_column_text(statement_, c);
                row.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, c)));
            }
        }
        return rows;
    }

  private:
    void Check(int rc) {
        if (rc != SQLITE_OK) {
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
        }
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

std::vector<SqlRow> Execute(sqlite3* db, std::string_view sql,
                            const std::vector<SqlValue>& parameters = {}) {
    Statement statement(db, sql);
    statement.Bind(parameters);
    return statement.Rows();
}

// One connection shared by the server's threads, one transaction at a time; the page cache
// keeps reads off it under load.
class SqliteDatabase final : public SqlDatabase {
  public:
    explicit SqliteDatabase(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error(path + ": cannot open the database: " + reason);
        }
        sqlite3_busy_timeout(db_, 5000);
        // An acknowledged entry must survive a crash: WAL with a sync at every commit.
        Execute(db_, "PRAGMA journal_mode=WAL");
        Execute(db_, "PRAGMA synchronous=FULL");
    }
    ~SqliteDatabase() override { sqlite3_close(db_); }

    std::unique_ptr<SqlTransaction> Begin(bool) override;
    bool IsPostgres() const override { return false; }

  private:
    friend class SqliteTransaction;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

class SqliteTransaction final : public SqlTransaction {
  public:
    explicit SqliteTransaction(SqliteDatabase& database)
        : db_(database.db_), lock_(database.mutex_) {
        // IMMEDIATE takes the write lock at once, so another process waits here, not midway.
        Execute(db_, "BEGIN IMMEDIATE");
    }
    ~SqliteTransaction() override {
        if (!committed_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    std::vector<SqlRow> Run(std::string_view sql,
                            const std::vector<SqlValue>& parameters) override {
        return Execute(db_, sql, parameters);
    }
    void Commit() override {
        Execute(db_, "COMMIT");
        committed_ = true;
    }

  private:
    sqlite3* db_;
    std::unique_lock<std::mutex> lock_;
    bool committed_ = false;
};

std::unique_ptr<SqlTransaction> SqliteDatabase::Begin(bool) {
    return std::make_unique<SqliteTransaction>(*this);
}

}  // namespace

std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path) {
    return std::make_unique<SqliteDatabase>(path);
}

}  // namespace pokoran::ranking
