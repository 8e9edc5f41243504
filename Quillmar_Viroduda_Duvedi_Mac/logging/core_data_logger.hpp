#pragma once
// The application's logger: numbers every record, echoes it to the console in debug mode, and
// stores it in the log store from its own serial queue "com.quillmar.logger".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core_data_manager.hpp"
#include "dispatch/dispatch_queue.hpp"
#include "log_entry.hpp"
#include "log_export.hpp"
#include "log_level.hpp"
#include "logger_protocol.hpp"

namespace quillmar {

// Timing of the logger's housekeeping; tests shorten it.
struct LoggerConfiguration {
    // How often the removal of records older than 3 days runs again while the program runs.
    std::chrono::milliseconds cleanupInterval = std::chrono::hours(6);
    // The clock of the clean-up's cut-off and of its repetition.
    std::function<LogDate()> now = logDateNow;
};

class CoreDataLogger final : public LoggerProtocol {
  public:
    using ExportCSVRow = quillmar::ExportCSVRow;

    static constexpr std::string_view kConsoleSourcePrefix = "--------corvel.--------";
    static constexpr std::string_view kQueueLabel = "com.quillmar.logger";
    static constexpr std::chrono::milliseconds kFlushTimeout{2000};
    static constexpr int kCleanupAgeDays = 3;

    // A logger of CoreDataManager::shared()'s store.
    explicit CoreDataLogger(bool isDebugMode);
    // A logger of `manager`'s store, which must outlive the logger.
    CoreDataLogger(bool isDebugMode, CoreDataManager& manager,
                   LoggerConfiguration configuration = {});
    // Stores every record logged so far, then stops the queue.
    ~CoreDataLogger() override;

    CoreDataLogger(const CoreDataLogger&) = delete;
    CoreDataLogger& operator=(const CoreDataLogger&) = delete;

    // Numbers the record and hands it to the queue; never waits for the store, never fails.
    void log(std::string message, LogLevel level, LogObject object = {}) override;
    void info(std::string message, LogObject object = {}) override;
    void error(std::string message, LogObject object = {}) override;
    void warning(std::string message, LogObject object = {}) override;
    void success(std::string message, LogObject object = {}) override;
    void debug(std::string message, LogObject object = {}) override;
    void trace(std::string message, LogObject object = {}) override;

    // Waits up to `timeout` until every record logged before the call is stored (or, without
    // a store, printed). False when the time ran out. Called at termination.
    bool flush(std::chrono::milliseconds timeout = kFlushTimeout);

    // Stored records of one level (every level when none), highest sequence number first, at
    // most `limit` (0: no limit); empty on any error. Safe from any thread.
    std::vector<LogEntry> getLogs(std::optional<LogLevel> level, int limit);

    // Deletes every stored record; returns when they are gone.
    void clearLogs();

    // Own records (level filter and limit as getLogs) and the core library's last `limit`
    // records, newest first, written atomically to `to` as CSV.
    vantic::Result<vantic::Unit, FileWriteError> exportLogsToCSV(const std::filesystem::path& to,
                                                                 std::optional<LogLevel> level,
                                                                 int limit);

    static std::vector<VanticExportLogEntry> loadCoreLibraryLogRows(int limit);
    static std::vector<ExportCSVRow> buildExportRows(
        const std::vector<LogEntry>& entries, const std::vector<VanticExportLogEntry>& coreEntries);
    static std::string buildCSV(const std::vector<ExportCSVRow>& rows);
    static std::string csvEscape(std::string_view field);

    bool isDebugMode() const { return isDebugMode_; }

  private:
    struct PendingRecord {
        std::string message;
        LogLevel level;
        LogObject object;
        LogDate timestamp;
        std::int64_t sequenceNumber;
    };

    void initializeSequenceCounter();
    std::string consoleLine(const PendingRecord& record) const;
    void storePendingRecords();
    void saveLogEntries(std::vector<PendingRecord>& records);
    void cleanupOldLogs();
    void printWithPrefix(std::string_view text) const;

    const bool isDebugMode_;
    CoreDataManager& manager_;
    const LoggerConfiguration configuration_;

    std::mutex sequenceLock_;
    std::int64_t sequenceCounter_ = 0;

    // Records handed over by log() and not yet taken by the queue.
    std::mutex pendingLock_;
    std::vector<PendingRecord> pending_;
    bool storeScheduled_ = false;

    // Set once the start-up clean-up is queued.
    bool hasRunInitialCleanup_ = false;
    // When the clean-up last ran; touched only on the queue.
    LogDate lastCleanup_{};

    // Last: destroyed first, after running what is still queued.
    std::unique_ptr<dispatch::DispatchQueue> queue_;
};

// The application's one logger (debug mode off), created on first use and never destroyed.
CoreDataLogger& Logger();

}  // namespace quillmar
