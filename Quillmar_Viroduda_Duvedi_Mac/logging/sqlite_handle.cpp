/*
 * Owning wrappers over the SQLite C API that report failures as Error values holding the extended
 * result code and the library's message. A Connection from openConnection is lent as a raw handle
 * to execute, Statement::prepare and Transaction::beginImmediate. A Transaction rolls back in its
 * destructor unless commit succeeded.
 */
#include "sqlite_handle.hpp"

#include <fmt/format.h>

namespace quillmar::sqlite {

// A null handle means sqlite3_open_v2 could not even allocate one, so no message can be read and
// SQLITE_NOMEM is reported.
Error lastError(sqlite3* db) {
    if (db == nullptr) {
        return {SQLITE_NOMEM, "out of memory"};
    }
    const int code = sqlite3_extended_errcode(db);
    return {code, fmt::format("{} (SQLite error {})", sqlite3_errmsg(db), code)};
}

Result<Connection> openConnection(const std::filesystem::path& file, bool create,
                                  std::chrono::milliseconds busyTimeout) {
    sqlite3* raw = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Connection connection(raw);  // closed on every path, also when opening failed
    if (rc != SQLITE_OK) {
        // lastError reads the message from the failed handle before the Connection closes it on
        // return.
        return lastError(raw);
    }
    // With extended codes on, the primary code sits in the low 8 bits, which Error::isBusy masks
    // out.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, static_cast<int>(busyTimeout.count()));
    return connection;
}

Status execute(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return lastError(db);
    }
    return vantic::Unit{};
}

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK) {
        // On failure the statement is usually null, and finalizing null does nothing; the message
        // comes from the connection.
        sqlite3_finalize(raw);
        return lastError(db);
    }
    return Statement(raw);
}

void Statement::bindInt64(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_.get(), index, value);
}

void Statement::bindText(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view only has to outlive this call.
    sqlite3_bind_text64(statement_.get(), index, value.data(), value.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

void Statement::bindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob64(statement_.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

void Statement::bindNull(int index) {
    sqlite3_bind_null(statement_.get(), index);
}

int Statement::step() {
    return sqlite3_step(statement_.get());
}

void Statement::reset() {
    // Reset alone keeps the bound values; clearing them makes every parameter NULL until bound
    // again.
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::int64_t Statement::columnInt64(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

std::string Statement::columnText(int column) const {
    // The text is fetched before its size, so sqlite3_column_bytes measures the value as converted
    // to text; a NULL column gives a null pointer and an empty string.
    const auto* text = sqlite3_column_text(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

std::string Statement::columnBlob(int column) const {
    const void* bytes = sqlite3_column_blob(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), size);
}

sqlite3* Statement::connection() const {
    return sqlite3_db_handle(statement_.get());
}

Result<Transaction> Transaction::beginImmediate(sqlite3* db) {
    if (auto begun = execute(db, "BEGIN IMMEDIATE"); !begun) {
        return begun.error();
    }
    return Transaction(db);
}

Transaction::~Transaction() {
    // A successful commit and a move both leave db_ null; otherwise the rollback runs only while
    // the connection is still inside a transaction.
    if (db_ != nullptr && !sqlite3_get_autocommit(db_)) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

Status Transaction::commit() {
    if (auto done = execute(db_, "COMMIT"); !done) {
        return done.error();
    }
    // Cleared only on success, so after a failed COMMIT the destructor still rolls back what stays
    // open.
    db_ = nullptr;
    return vantic::Unit{};
}

}  // namespace quillmar::sqlite
