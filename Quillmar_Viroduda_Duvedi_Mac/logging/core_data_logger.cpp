/*
 * Numbers each log record under a lock, prints it in debug mode, and adds it to a pending batch.
 * One task on the serial queue swaps that batch out and inserts it into the store with fresh UUIDs
 * and JSON details. The same queue runs the age-based clean-up at start and again whenever its
 * interval has passed. The counter starts from the store's highest number, so numbering continues
 * across launches. Reads and exports go straight to the store, while clearLogs and the destructor
 * first drain the queue. Without a loaded store each batch is printed with the console prefix and
 * dropped.
 */
#include "core_data_logger.hpp"

#include <fmt/format.h>
#include <cmath>
#include <random>

#include "console_output.hpp"
#include "dispatch/serial_queue.hpp"

namespace quillmar {
namespace {

// A random (version 4) UUID in its usual upper-case text form.
std::string newUuid() {
    // Each thread seeds its own engine once from random_device, so generating an id needs no lock
    // between threads.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // Keeps the random bits of the first half but forces its version nibble (bits 12 to 15) to 4.
    // The second half's top two bits become binary 10, the variant. So the third group always
    // starts with 4, and the fourth with 8, 9, A or B.
    const std::uint64_t high = (generator() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    const std::uint64_t low = (generator() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    // The 128 bits split into groups of 32, 16, 16, 16 and 48 bits, zero-padded to 8, 4, 4, 4 and
    // 12 upper-case hex digits.
    return fmt::format("{:08X}-{:04X}-{:04X}-{:04X}-{:012X}", high >> 32, (high >> 16) & 0xFFFF,
                       high & 0xFFFF, low >> 48, low & 0xFFFFFFFFFFFFull);
}

// Descends through arrays and objects (an object's values, not its keys). Only floating-point
// values can be infinite or NaN, so integers, strings, booleans and null always pass.
bool holdsOnlyFiniteNumbers(const nlohmann::json& value) {
    if (value.is_number_float()) {
        return std::isfinite(value.get<double>());
    }
    if (value.is_structured()) {
        for (const auto& element : value) {
            if (!holdsOnlyFiniteNumbers(element)) {
                return false;
            }
        }
    }
    return true;
}

// The details as compact JSON; none when there are none or JSON cannot represent them (a
// non-finite number, text that is not UTF-8).
std::optional<std::string> serializeObject(const LogObject& object) {
    // A null details object stores no text at all. A NaN anywhere, e.g. {"a":[1.0,NaN]}, also
    // stores none, since dump would write it as null and change the value.
    if (object.is_null() || !holdsOnlyFiniteNumbers(object)) {
        return std::nullopt;
    }
    // dump throws on strings that are not valid UTF-8; that record then keeps its message but
    // loses its details, and the rest of the batch is unaffected.
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

CoreDataLogger::CoreDataLogger(bool isDebugMode)
    : CoreDataLogger(isDebugMode, CoreDataManager::shared()) {}

CoreDataLogger::CoreDataLogger(bool isDebugMode, CoreDataManager& manager,
                               LoggerConfiguration configuration)
    : isDebugMode_(isDebugMode),
      manager_(manager),
      configuration_(std::move(configuration)),
      queue_(dispatch::makeSerialQueue(std::string(kQueueLabel))) {
    // Opens the store synchronously on the constructing thread, before any record can be numbered,
    // so the first log() call continues from the stored maximum.
    initializeSequenceCounter();
    // The clean-up is queued before any store task, so it runs on the queue ahead of the first
    // batch.
    if (!hasRunInitialCleanup_) {
        queue_->async([this] { cleanupOldLogs(); });
        hasRunInitialCleanup_ = true;
    }
}

// Draining first lets queued tasks, which capture this, finish while every member still exists;
// reset then destroys the queue before the locks and buffer those tasks used.
CoreDataLogger::~CoreDataLogger() {
    queue_->waitUntilDrained();
    queue_.reset();
}

// An empty store (no highest value) or a failing query leaves the counter at 0, so the first
// record gets 1; a stored maximum of 41 makes the next record 42.
void CoreDataLogger::initializeSequenceCounter() {
    PersistentContainer& container = manager_.persistentContainer();
    if (!container.hasLoadedStore()) {
        return;  // every record will be printed and lost; numbering starts at 1
    }
    auto highest = container.store()->highestSequenceNumber();
    if (!highest) {
        printWithPrefix(" Failed to initialize sequence counter: " + highest.error().description);
        return;
    }
    if (highest.value()) {
        std::lock_guard lock(sequenceLock_);
        sequenceCounter_ = *highest.value();
    }
}

// The counter lock and the pending lock are separate, so numbering never waits while a batch is
// being swapped out. Each call gets a distinct number, one above the last under the lock.
void CoreDataLogger::log(std::string message, LogLevel level, LogObject object) {
    std::int64_t sequenceNumber;
    {
        std::lock_guard lock(sequenceLock_);
        sequenceNumber = ++sequenceCounter_;
    }
    PendingRecord record{std::move(message), level, std::move(object), logDateNow(),
                         sequenceNumber};
    // The console echo happens on the caller's thread before storage, so it appears even when the
    // later insert fails.
    if (isDebugMode_) {
        printLine(consoleLine(record));
    }
    bool submit;
    {
        // Only the call that finds no task scheduled submits one. storePendingRecords clears the
        // flag under this same lock, so a record added after its swap schedules a fresh task.
        std::lock_guard lock(pendingLock_);
        pending_.push_back(std::move(record));
        submit = !storeScheduled_;
        storeScheduled_ = true;
    }
    // One queued item takes every record that arrives before it runs: a batch per transaction.
    if (submit) {
        queue_->async([this] { storePendingRecords(); });
    }
}

void CoreDataLogger::info(std::string message, LogObject object) {
    log(std::move(message), LogLevel::info, std::move(object));
}
void CoreDataLogger::error(std::string message, LogObject object) {
    log(std::move(message), LogLevel::error, std::move(object));
}
void CoreDataLogger::warning(std::string message, LogObject object) {
    log(std::move(message), LogLevel::warning, std::move(object));
}
void CoreDataLogger::success(std::string message, LogObject object) {
    log(std::move(message), LogLevel::success, std::move(object));
}
void CoreDataLogger::debug(std::string message, LogObject object) {
    log(std::move(message), LogLevel::debug, std::move(object));
}
void CoreDataLogger::trace(std::string message, LogObject object) {
    log(std::move(message), LogLevel::trace, std::move(object));
}

// Produces prefix, level emoji, [timestamp], [sequence number], level name and message, e.g. "...
// [<time>] [7] <level>: Saved | Object: {"n":1}". Details are dumped with the replace handler, so
// invalid UTF-8 becomes U+FFFD instead of throwing.
std::string CoreDataLogger::consoleLine(const PendingRecord& record) const {
    std::string line =
        fmt::format("{} {} [{}] [{}] {}: {}", kConsoleSourcePrefix, consoleEmoji(record.level),
                    timestampFormatter().string(record.timestamp), record.sequenceNumber,
                    rawValue(record.level), record.message);
    if (!record.object.is_null()) {
        line += " | Object: ";
        line += record.object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return line;
}

// Runs only on the queue. The swap takes every pending record at once and leaves pending_ empty,
// so log() keeps appending while this batch is written.
void CoreDataLogger::storePendingRecords() {
    std::vector<PendingRecord> batch;
    {
        std::lock_guard lock(pendingLock_);
        batch.swap(pending_);
        storeScheduled_ = false;
    }
    // Without a store the batch is printed record by record and discarded; nothing is kept for a
    // later attempt.
    if (!manager_.persistentContainer().hasLoadedStore()) {
        for (const PendingRecord& record : batch) {
            printWithPrefix(" CoreData not available, logging to console only: " + record.message);
        }
        return;
    }
    saveLogEntries(batch);
    // The start-up clean-up alone would let a long-running program's store grow without end.
    if (configuration_.now() - lastCleanup_ >= configuration_.cleanupInterval) {
        cleanupOldLogs();
    }
}

// Moves each message out of its record, so the records are spent after this call. Details that
// cannot be serialized leave objectData empty. The callback prints one line for each entry the
// store reports as failed.
void CoreDataLogger::saveLogEntries(std::vector<PendingRecord>& records) {
    std::vector<NewLogEntry> entries;
    entries.reserve(records.size());
    for (PendingRecord& record : records) {
        entries.push_back(NewLogEntry{
            .id = newUuid(),
            .message = std::move(record.message),
            .level = record.level,
            .timestamp = record.timestamp,
            .sequenceNumber = record.sequenceNumber,
            .objectData = serializeObject(record.object),
        });
    }
    manager_.persistentContainer().store()->insert(
        entries, [this](const NewLogEntry&, const sqlite::Error& error) {
            printWithPrefix(" \U0001F3AF Failed to save log: " + error.description);
        });
}

// Records the attempt time before checking the store, so even without a store the next try waits a
// full interval. The cut-off is kCleanupAgeDays calendar days before now, and a count is printed
// only when at least one row was deleted.
void CoreDataLogger::cleanupOldLogs() {
    const LogDate now = configuration_.now();
    lastCleanup_ = now;
    PersistentContainer& container = manager_.persistentContainer();
    if (!container.hasLoadedStore()) {
        printWithPrefix(" CoreData context not properly initialized for cleanup");
        return;
    }
    const auto deleted =
        container.store()->deleteEntriesOlderThan(calendarDaysBefore(now, kCleanupAgeDays));
    if (!deleted) {
        printWithPrefix(" Failed to cleanup old logs: " + deleted.error().description);
        return;
    }
    if (deleted.value() > 0) {
        printWithPrefix(
            fmt::format(" Cleaned up {} old log entries (older than 3 days)", deleted.value()));
    }
}

// Every earlier log() call either queued a store task or found one queued that had not yet
// swapped, so draining the queue covers all of them.
bool CoreDataLogger::flush(std::chrono::milliseconds timeout) {
    return queue_->waitUntilDrained(timeout);
}

// Queries the store from the calling thread, not through the queue, so records still pending on
// the queue are not in the result.
std::vector<LogEntry> CoreDataLogger::getLogs(std::optional<LogLevel> level, int limit) {
    PersistentContainer& container = manager_.persistentContainer();
    if (!container.hasLoadedStore()) {
        return {};
    }
    auto fetched = container.store()->fetchLogs(level, limit);
    if (!fetched) {
        printWithPrefix(" Failed to fetch logs: " + fetched.error().description);
        return {};
    }
    return std::move(fetched).value();
}

void CoreDataLogger::clearLogs() {
    // Records logged before the call are stored first, so none of them outlives the clearing.
    queue_->waitUntilDrained();
    PersistentContainer& container = manager_.persistentContainer();
    if (!container.hasLoadedStore()) {
        printWithPrefix(" Failed to clear logs: no log store is loaded");
        return;
    }
    if (auto cleared = container.store()->deleteAll(); !cleared) {
        printWithPrefix(" Failed to clear logs: " + cleared.error().description);
        return;
    }
    // Reached only after a successful delete with a loaded store.
    manager_.saveBackgroundContext();
}

// Own records are fetched first, then the core library's; buildExportCSV merges and orders them
// newest first before the single atomic write. A fetch error only means fewer rows, not a failed
// export.
vantic::Result<vantic::Unit, FileWriteError> CoreDataLogger::exportLogsToCSV(
    const std::filesystem::path& to, std::optional<LogLevel> level, int limit) {
    const std::vector<LogEntry> entries = getLogs(level, limit);
    return writeFileAtomically(to, buildExportCSV(entries, loadCoreLibraryLogRows(limit)));
}

// These static members only forward to the free functions of the export code, so the class and the
// free functions always give the same result.
std::vector<VanticExportLogEntry> CoreDataLogger::loadCoreLibraryLogRows(int limit) {
    return quillmar::loadCoreLibraryLogRows(limit);
}

std::vector<CoreDataLogger::ExportCSVRow> CoreDataLogger::buildExportRows(
    const std::vector<LogEntry>& entries, const std::vector<VanticExportLogEntry>& coreEntries) {
    return quillmar::buildExportRows(entries, coreEntries);
}

std::string CoreDataLogger::buildCSV(const std::vector<ExportCSVRow>& rows) {
    return quillmar::buildCSV(rows);
}

std::string CoreDataLogger::csvEscape(std::string_view field) {
    return quillmar::csvEscape(field);
}

// Prefix and text go out in one printLine, so the prefix is never separated from its message by
// another thread's output.
void CoreDataLogger::printWithPrefix(std::string_view text) const {
    std::string line(kConsoleSourcePrefix);
    line.append(text);
    printLine(line);
}

CoreDataLogger& Logger() {
    // Never destroyed: any thread may still log while the process exits.
    static CoreDataLogger* const instance = new CoreDataLogger(false);
    return *instance;
}

}  // namespace quillmar
