#pragma once
// The SQLite file that holds the LogEntry rows.
//
// Schema (one table, WAL journal):
//   LogEntry(id TEXT, message TEXT, level TEXT, timestamp INTEGER, sequenceNumber INTEGER,
//            objectData BLOB)
// `timestamp` counts microseconds since 1970-01-01 00:00:00 UTC. Indexes serve the reads that
// exist: newest sequence numbers (all levels or one level) and the age-based clean-up.
//
// One writer at a time (the logger's queue) writes through the write connection; reads and the
// bulk delete may come from any thread, each on a pooled connection of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "log_entry.hpp"
#include "log_level.hpp"
#include "sqlite_handle.hpp"

namespace quillmar {

struct StoreOptions {
    // How long one call waits for a lock held by another connection.
    std::chrono::milliseconds busyTimeout{2000};
    // How many times the sequence-number restore tries again after a busy store.
    int busyAttempts = 5;
};

// A record on its way into the store.
struct NewLogEntry {
    std::string id;
    std::string message;
    LogLevel level = LogLevel::info;
    LogDate timestamp;
    std::int64_t sequenceNumber = 0;
    std::optional<std::string> objectData;
};

class LogStore {
  public:
    // Creates the folder (mode 0700) and the file when missing, and the schema.
    static sqlite::Result<std::unique_ptr<LogStore>> open(const std::filesystem::path& file,
                                                          StoreOptions options);

    const std::filesystem::path& file() const { return file_; }

    // The highest stored sequence number, none when the table is empty. Waits out a busy
    // store up to `busyAttempts` times before reporting the error.
    sqlite::Result<std::optional<std::int64_t>> highestSequenceNumber();

    // Rows of one level (every level when none), highest sequence number first, at most
    // `limit` of them (0: no limit).
    sqlite::Result<std::vector<LogEntry>> fetchLogs(std::optional<LogLevel> level, int limit);

    // Deletes every row.
    sqlite::Status deleteAll();

    // Writer side. Inserts the entries in one transaction. On an insert failure the entry is
    // skipped and reported through `onFailure`; when the transaction cannot begin or commit,
    // every entry is reported.
    using InsertFailure = std::function<void(const NewLogEntry&, const sqlite::Error&)>;
    void insert(std::span<const NewLogEntry> entries, const InsertFailure& onFailure);

    // Writer side. Deletes the rows whose timestamp is strictly earlier than `cutoff` (rows
    // without timestamp stay); returns how many were deleted.
    sqlite::Result<std::int64_t> deleteEntriesOlderThan(LogDate cutoff);

  private:
    LogStore(std::filesystem::path file, StoreOptions options, sqlite::Connection writer);

    // A pooled connection for one read or delete, returned to the pool afterwards.
    struct PooledConnection;
    sqlite::Result<PooledConnection> borrowConnection();
    void giveBack(sqlite::Connection connection);

    const std::filesystem::path file_;
    const StoreOptions options_;

    std::mutex writerMutex_;
    sqlite::Connection writer_;
    std::optional<sqlite::Statement> insertStatement_;

    std::mutex poolMutex_;
    std::vector<sqlite::Connection> idle_;
};

}  // namespace quillmar
