/*
 * Keeps log rows in one SQLite file. open prepares the folder, opens a write connection, switches
 * it to WAL, applies the schema while retrying a busy store, and prepares the insert statement
 * that every insert reuses. insert and deleteEntriesOlderThan write through that connection under
 * writerMutex_. Reads and deleteAll borrow a pooled connection, which is opened on demand and
 * handed back by PooledConnection's destructor; at most four stay idle.
 */
#include "log_store.hpp"

#include <fmt/format.h>
#include <system_error>

namespace quillmar {
namespace {

// Every statement is IF NOT EXISTS, so reopening an existing file keeps its rows. The (level,
// sequenceNumber) index serves fetchLogs with a level: equality first, then descending order.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS LogEntry (
    id TEXT,
    message TEXT,
    level TEXT,
    timestamp INTEGER,
    sequenceNumber INTEGER NOT NULL DEFAULT 0,
    objectData BLOB
);
CREATE INDEX IF NOT EXISTS LogEntry_sequenceNumber ON LogEntry (sequenceNumber);
CREATE INDEX IF NOT EXISTS LogEntry_level_sequenceNumber ON LogEntry (level, sequenceNumber);
CREATE INDEX IF NOT EXISTS LogEntry_timestamp ON LogEntry (timestamp);
)sql";

// Returned connections beyond this count are dropped, not kept. After five concurrent reads
// finish, four stay idle.
constexpr std::size_t kMaxIdleConnections = 4;

sqlite::Error fileSystemError(const std::filesystem::path& folder, const std::error_code& code) {
    // SQLITE_CANTOPEN makes a folder failure look, to callers of open, like the file failing to
    // open.
    return {SQLITE_CANTOPEN,
            fmt::format("Could not create the folder {}: {}", folder.string(), code.message())};
}

// The store's folder, created when missing; only its owner may enter it.
sqlite::Status prepareFolder(const std::filesystem::path& folder) {
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        return fileSystemError(folder, code);
    }
    // replace sets exactly owner read, write and execute (0700), and clears any group or other
    // bits an existing folder had.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, code);
    if (code) {
        return fileSystemError(folder, code);
    }
    return vantic::Unit{};
}

// Runs `attempt` again while it fails because another connection holds a lock; each attempt
// already waits up to the busy timeout inside SQLite.
template <class Attempt>
auto retryWhileBusy(int attempts, Attempt attempt) -> decltype(attempt()) {
    // The first attempt always runs. With attempts 5, a store that is busy every time runs five
    // times and returns the fifth error. With attempts of 1 or less, it runs once.
    auto result = attempt();
    for (int tries = 1; tries < attempts && !result && result.error().isBusy(); ++tries) {
        result = attempt();
    }
    return result;
}

// journal_mode answers with the mode in force; anything but "wal" means it did not switch.
sqlite::Status switchToWriteAheadLog(sqlite3* db) {
    auto mode = sqlite::Statement::prepare(db, "PRAGMA journal_mode=WAL");
    if (!mode) {
        return mode.error();
    }
    if (mode.value().step() != SQLITE_ROW) {
        return sqlite::lastError(db);
    }
    if (mode.value().columnText(0) != "wal") {
        // The error carries SQLITE_BUSY's code, the same code a lock held elsewhere gives.
        return sqlite::Error{SQLITE_BUSY, "could not switch the journal to WAL (SQLite error 5)"};
    }
    return vantic::Unit{};
}

sqlite::Status applySchema(sqlite3* db) {
    if (auto wal = switchToWriteAheadLog(db); !wal) {
        return wal.error();
    }
    if (auto sync = sqlite::execute(db, "PRAGMA synchronous=NORMAL"); !sync) {
        return sync.error();
    }
    // IMMEDIATE takes the write lock before the schema runs, so two openers creating the schema at
    // once take turns.
    auto transaction = sqlite::Transaction::beginImmediate(db);
    if (!transaction) {
        return transaction.error();
    }
    if (auto created = sqlite::execute(db, kSchema); !created) {
        return created.error();
    }
    return transaction.value().commit();
}

std::int64_t toMicroseconds(LogDate date) {
    // These are microseconds since the epoch, the unit of the timestamp column. Dates before 1970
    // give negative values.
    return date.time_since_epoch().count();
}

}  // namespace

// Owns one borrowed connection. The destructor gives it back to the pool only while it still tests
// true. Assignment is deleted, so `store` never changes after construction.
struct LogStore::PooledConnection {
    LogStore* store;
    sqlite::Connection connection;

    PooledConnection(LogStore* owner, sqlite::Connection c)
        : store(owner), connection(std::move(c)) {}
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&&) = delete;
    // Runs when a read finishes, early error returns included, so each borrowed connection goes
    // back or is dropped by giveBack.
    ~PooledConnection() {
        if (connection) {
            store->giveBack(std::move(connection));
        }
    }
    sqlite3* get() const { return connection.get(); }
};

LogStore::LogStore(std::filesystem::path file, StoreOptions options, sqlite::Connection writer)
    : file_(std::move(file)), options_(options), writer_(std::move(writer)) {}

sqlite::Result<std::unique_ptr<LogStore>> LogStore::open(const std::filesystem::path& file,
                                                         StoreOptions options) {
    if (auto folder = prepareFolder(file.parent_path()); !folder) {
        return folder.error();
    }
    // Only this connection may create the file. Pooled connections open with create=false, so the
    // file must already exist.
    auto writer = sqlite::openConnection(file, /*create=*/true, options.busyTimeout);
    if (!writer) {
        return writer.error();
    }
    sqlite3* db = writer.value().get();
    if (auto schema = retryWhileBusy(options.busyAttempts, [&] { return applySchema(db); });
        !schema) {
        return schema.error();
    }
    auto insert = sqlite::Statement::prepare(
        db,
        "INSERT INTO LogEntry (id, message, level, timestamp, sequenceNumber, objectData) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!insert) {
        return insert.error();
    }
    // Uses plain new because the constructor is private and make_unique cannot reach it.
    std::unique_ptr<LogStore> store(new LogStore(file, options, std::move(writer).value()));
    // The statement lives as long as the store. insert rebinds and resets it for each row.
    store->insertStatement_.emplace(std::move(insert).value());
    return store;
}

sqlite::Result<LogStore::PooledConnection> LogStore::borrowConnection() {
    {
        // The lock covers only the pop. A new connection is opened outside it, so a slow open does
        // not hold up other borrowers.
        std::lock_guard lock(poolMutex_);
        if (!idle_.empty()) {
            sqlite::Connection connection = std::move(idle_.back());
            idle_.pop_back();
            return PooledConnection(this, std::move(connection));
        }
    }
    auto opened = sqlite::openConnection(file_, /*create=*/false, options_.busyTimeout);
    if (!opened) {
        return opened.error();
    }
    return PooledConnection(this, std::move(opened).value());
}

void LogStore::giveBack(sqlite::Connection connection) {
    std::lock_guard lock(poolMutex_);
    // A connection past kMaxIdleConnections goes out of scope here instead of joining the pool.
    if (idle_.size() < kMaxIdleConnections) {
        idle_.push_back(std::move(connection));
    }
}

sqlite::Result<std::optional<std::int64_t>> LogStore::highestSequenceNumber() {
    return retryWhileBusy(
        options_.busyAttempts, [&]() -> sqlite::Result<std::optional<std::int64_t>> {
            // Each attempt borrows its own connection, and that connection returns to the pool
            // before the next try.
            auto connection = borrowConnection();
            if (!connection) {
                return connection.error();
            }
            auto query = sqlite::Statement::prepare(
                connection.value().get(),
                "SELECT sequenceNumber FROM LogEntry ORDER BY sequenceNumber DESC LIMIT 1");
            if (!query) {
                return query.error();
            }
            switch (query.value().step()) {
                case SQLITE_ROW:
                    return std::optional(query.value().columnInt64(0));
                case SQLITE_DONE:
                    // DONE with no row means the table is empty. That is reported as an empty
                    // optional, not 0.
                    return std::optional<std::int64_t>();
                default:
                    return sqlite::lastError(connection.value().get());
            }
        });
}

sqlite::Result<std::vector<LogEntry>> LogStore::fetchLogs(std::optional<LogLevel> level,
                                                          int limit) {
    auto connection = borrowConnection();
    if (!connection) {
        return connection.error();
    }
    auto query = sqlite::Statement::prepare(
        connection.value().get(),
        level ? "SELECT id, message, level, timestamp, sequenceNumber, objectData FROM LogEntry "
                "WHERE level = ?1 ORDER BY sequenceNumber DESC LIMIT ?2"
              : "SELECT id, message, level, timestamp, sequenceNumber, objectData FROM LogEntry "
                "ORDER BY sequenceNumber DESC LIMIT ?2");
    if (!query) {
        return query.error();
    }
    sqlite::Statement& statement = query.value();
    if (level) {
        // Parameter ?1 exists only in the level query.
        statement.bindText(1, rawValue(*level));
    }
    // This makes a limit of 0 or below return every row.
    statement.bindInt64(2, limit > 0 ? limit : -1);  // a negative LIMIT means none

    std::vector<LogEntry> entries;
    // Space is reserved only for a positive limit; otherwise the vector grows as rows arrive.
    if (limit > 0) {
        entries.reserve(static_cast<std::size_t>(limit));
    }
    for (;;) {
        const int rc = statement.step();
        if (rc == SQLITE_DONE) {
            return entries;
        }
        if (rc != SQLITE_ROW) {
            return sqlite::lastError(connection.value().get());
        }
        LogEntry& entry = entries.emplace_back();
        // A NULL column leaves LogEntry's default in place. sequenceNumber is NOT NULL in the
        // schema, so it is read without a check.
        if (!statement.isNull(0)) {
            entry.id = statement.columnText(0);
        }
        if (!statement.isNull(1)) {
            entry.message = statement.columnText(1);
        }
        if (!statement.isNull(2)) {
            entry.level = statement.columnText(2);
        }
        if (!statement.isNull(3)) {
            // Stored microseconds come back as a LogDate: 1000000 is one second after the epoch.
            entry.timestamp = LogDate{std::chrono::microseconds(statement.columnInt64(3))};
        }
        entry.sequenceNumber = statement.columnInt64(4);
        if (!statement.isNull(5)) {
            entry.objectData = statement.columnBlob(5);
        }
    }
}

sqlite::Status LogStore::deleteAll() {
    auto connection = borrowConnection();
    if (!connection) {
        return connection.error();
    }
    // Runs on a pooled connection, not on writer_, so it does not take writerMutex_ and relies on
    // SQLite's own locking.
    return sqlite::execute(connection.value().get(), "DELETE FROM LogEntry");
}

void LogStore::insert(std::span<const NewLogEntry> entries, const InsertFailure& onFailure) {
    // An empty batch returns before it locks or opens a transaction, so onFailure is never called.
    if (entries.empty()) {
        return;
    }
    // Serializes with other inserts and with deleteEntriesOlderThan, which share writer_. Inserts
    // also share the one prepared statement.
    std::lock_guard lock(writerMutex_);
    const auto failAll = [&](const sqlite::Error& error) {
        for (const NewLogEntry& entry : entries) {
            onFailure(entry, error);
        }
    };
    auto transaction = sqlite::Transaction::beginImmediate(writer_.get());
    if (!transaction) {
        failAll(transaction.error());
        return;
    }
    sqlite::Statement& statement = *insertStatement_;
    // Holds rows that stepped to DONE. Only these need reporting if the commit fails, because rows
    // that failed to step are reported as they happen.
    std::vector<const NewLogEntry*> inserted;
    inserted.reserve(entries.size());
    for (const NewLogEntry& entry : entries) {
        // Every parameter is bound again on each row, including NULL for absent objectData, so no
        // value carries over from the previous row.
        statement.bindText(1, entry.id);
        statement.bindText(2, entry.message);
        statement.bindText(3, rawValue(entry.level));
        statement.bindInt64(4, toMicroseconds(entry.timestamp));
        statement.bindInt64(5, entry.sequenceNumber);
        if (entry.objectData) {
            statement.bindBlob(6, *entry.objectData);
        } else {
            statement.bindNull(6);
        }
        const int rc = statement.step();
        if (rc == SQLITE_DONE) {
            inserted.push_back(&entry);
        } else {
            onFailure(entry, sqlite::lastError(writer_.get()));
        }
        // Resets after every row, success or failure, so the next step runs the statement afresh.
        statement.reset();
    }
    if (auto committed = transaction.value().commit(); !committed) {
        // Take three entries where the second failed: here the first and third are reported, and
        // the second already was, so each entry is reported once.
        for (const NewLogEntry* entry : inserted) {
            onFailure(*entry, committed.error());
        }
    }
}

sqlite::Result<std::int64_t> LogStore::deleteEntriesOlderThan(LogDate cutoff) {
    std::lock_guard lock(writerMutex_);
    // Prepared on each call, unlike the insert statement.
    auto statement =
        sqlite::Statement::prepare(writer_.get(), "DELETE FROM LogEntry WHERE timestamp < ?1");
    if (!statement) {
        return statement.error();
    }
    statement.value().bindInt64(1, toMicroseconds(cutoff));
    if (statement.value().step() != SQLITE_DONE) {
        return sqlite::lastError(writer_.get());
    }
    // Counts the rows changed by the latest statement on writer_. Holding writerMutex_ keeps an
    // insert from running between the delete and this count.
    return static_cast<std::int64_t>(sqlite3_changes64(writer_.get()));
}

}  // namespace quillmar
