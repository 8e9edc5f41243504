#pragma once
// Owning wrappers of SQLite connections and prepared statements.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app_error.hpp"

namespace quillmar::sqlite {

// A failed SQLite call: the library's message and result code.
struct Error {
    int code = SQLITE_ERROR;
    std::string description;

    bool isBusy() const {
        const int primary = code & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    }
};

template <class T>
using Result = vantic::Result<T, Error>;
using Status = vantic::Result<vantic::Unit, Error>;

struct ConnectionCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// The connection's last error, with its result code.
Error lastError(sqlite3* db);

// Opens (creating it when asked) a database file, in multi-thread mode: one thread at a time
// per connection. Failed calls wait up to `busyTimeout` for locks held by other connections.
Result<Connection> openConnection(const std::filesystem::path& file, bool create,
                                  std::chrono::milliseconds busyTimeout);

// Runs statements that return no rows.
Status execute(sqlite3* db, const char* sql);

class Statement {
  public:
    static Result<Statement> prepare(sqlite3* db, std::string_view sql);

    void bindInt64(int index, std::int64_t value);
    void bindText(int index, std::string_view value);
    void bindBlob(int index, std::string_view bytes);
    void bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Ready to run again; bindings cleared.
    void reset();

    bool isNull(int column) const;
    std::int64_t columnInt64(int column) const;
    std::string columnText(int column) const;
    std::string columnBlob(int column) const;

    sqlite3* connection() const;

  private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
    };
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// A transaction that rolls back unless committed.
class Transaction {
  public:
    // BEGIN IMMEDIATE: takes the write lock now (waiting out other writers).
    static Result<Transaction> beginImmediate(sqlite3* db);
    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Status commit();

  private:
    explicit Transaction(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

}  // namespace quillmar::sqlite
