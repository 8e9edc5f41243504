// Records per second from 8 producing threads through the logger into an on-disk WAL store,
// against bare batched SQLite inserts of the same rows into the same schema, in the same run.
// Prints both rates and their ratio.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core_data_logger.hpp"
#include "logging_bench_support.hpp"
#include "sqlite_handle.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using quillmar::LogLevel;

constexpr int kProducers = 8;
constexpr int kRecordsEach = 50'000;
// 8 × 50,000 = 400,000 records. Both rates divide by this count.
constexpr int kRecords = kProducers * kRecordsEach;
// The bare path commits every 10,000 rows, so 400,000 records make 40 transactions.
constexpr int kBareBatch = 10'000;

// Both paths build the same texts. The bare rows use message(i % 8, i / 8), so i = 17 gives
// "producer 1 record 2".
std::string message(int producer, int index) {
    return fmt::format("producer {} record {}", producer, index);
}

double loggerRate(const std::filesystem::path& file) {
    quillmar::CoreDataManager manager(file);
    quillmar::CoreDataLogger logger(false, manager);
    // Called before the clock starts, so work queued during construction stays outside the timing.
    logger.flush();

    const auto start = Clock::now();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // Each thread captures its own p by value and shares the logger by reference.
        producers.emplace_back([&, p] {
            for (int i = 0; i < kRecordsEach; ++i) {
                logger.log(message(p, i), LogLevel::info, {{"producer", p}, {"index", i}});
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    // The timing includes draining the store, allowing up to 5 minutes. A drain that does not
    // finish is reported, but the rate is still returned.
    if (!logger.flush(std::chrono::minutes(5))) {
        std::fprintf(stderr, "the logger did not drain\n");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return kRecords / seconds;
}

// Either returns the unwrapped value or prints the error and ends the process, so callers never
// see a failed result.
template <class T>
T orExit(quillmar::sqlite::Result<T> result) {
    if (!result) {
        std::fprintf(stderr, "sqlite: %s\n", result.error().description.c_str());
        std::exit(1);
    }
    return std::move(result).value();
}

void orExit(const quillmar::sqlite::Status& status) {
    if (!status) {
        std::fprintf(stderr, "sqlite: %s\n", status.error().description.c_str());
        std::exit(1);
    }
}

double bareRate(const std::filesystem::path& file) {
    {
        // The logger's own schema, created by its store.
        quillmar::CoreDataManager schemaOnly(file);
        // Exits the process when the store did not load, since the inserts would have no table.
        if (!schemaOnly.persistentContainer().hasLoadedStore()) {
            std::exit(1);
        }
    }
    struct Row {
        std::string id, message, object;
        std::int64_t timestamp, sequenceNumber;
    };
    std::vector<Row> rows;
    // All 400,000 rows are formatted before the clock starts, so only binding, stepping and
    // committing are timed.
    rows.reserve(kRecords);
    const auto now = quillmar::logDateNow().time_since_epoch().count();
    for (int i = 0; i < kRecords; ++i) {
        rows.push_back(
            {fmt::format("{:08X}-0000-4000-8000-{:012X}", i, i),
             message(i % kProducers, i / kProducers),
             fmt::format(R"({{"index":{},"producer":{}}})", i / kProducers, i % kProducers),
             now + i, i + 1});
    }

    namespace sqlite = quillmar::sqlite;
    const sqlite::Connection db =
        orExit(sqlite::openConnection(file, /*create=*/false, std::chrono::seconds(5)));
    // WAL with synchronous NORMAL puts the bare path on the same kind of on-disk WAL store that
    // the printed comparison names.
    orExit(sqlite::execute(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
    sqlite::Statement insert = orExit(sqlite::Statement::prepare(
        db.get(),
        "INSERT INTO LogEntry (id, message, level, timestamp, sequenceNumber, objectData) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));

    const auto start = Clock::now();
    for (int i = 0; i < kRecords; i += kBareBatch) {
        // BEGIN IMMEDIATE takes the write lock at the start of each batch.
        orExit(sqlite::execute(db.get(), "BEGIN IMMEDIATE"));
        // std::min caps the last batch. Since 400,000 divides evenly by 10,000, every batch here
        // is full.
        for (int j = i; j < std::min(i + kBareBatch, kRecords); ++j) {
            const Row& row = rows[j];
            insert.bindText(1, row.id);
            insert.bindText(2, row.message);
            insert.bindText(3, "Info");
            insert.bindInt64(4, row.timestamp);
            insert.bindInt64(5, row.sequenceNumber);
            insert.bindBlob(6, row.object);
            // Any step result other than SQLITE_DONE ends the process with the connection's last
            // error.
            if (insert.step() != SQLITE_DONE) {
                orExit(sqlite::Status(sqlite::lastError(db.get())));
            }
            // Resetting the statement lets it be bound again for the next row.
            insert.reset();
        }
        orExit(sqlite::execute(db.get(), "COMMIT"));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return kRecords / seconds;
}

}  // namespace

int main() {
    quillmar::bench::ScratchFolder folder;
    double logger = 0;
    double bare = 0;
    {
        quillmar::bench::SilencedStdout quiet;  // "Core Data loaded successfully"
        // Each path gets its own folder and store file, and the logger path runs first.
        logger = loggerRate(folder.path() / "logger" / "LogEntry.sqlite");
        bare = bareRate(folder.path() / "bare" / "LogEntry.sqlite");
    }
    std::printf("records: %d from %d producers (on-disk WAL store)\n", kRecords, kProducers);
    std::printf("logger:              %10.0f records/s\n", logger);
    std::printf("bare batched SQLite: %10.0f records/s (batches of %d, rows prepared before)\n",
                bare, kBareBatch);
    // A ratio below 1 means the logger path stored fewer records per second than bare SQLite.
    std::printf("ratio logger/bare:   %10.2f\n", logger / bare);
    return 0;
}
