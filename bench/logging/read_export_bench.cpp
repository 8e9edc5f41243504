// getLogs on a large store, and the CSV export of own records merged with a full core log.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>

#include "core_data_logger.hpp"
#include "logging_bench_support.hpp"
#include "quillmar_vantic.h"
#include "sqlite_handle.hpp"
#include "utils/logger/log_msg.hpp"

namespace {

using quillmar::CoreDataLogger;
using quillmar::CoreDataManager;
using quillmar::LogLevel;

// Fills a store's LogEntry table with `count` rows through one raw connection.
void fillStore(const std::filesystem::path& file, int count) {
    {
        // Constructing a manager and asking for its persistent container creates the store file
        // and its LogEntry table. The block closes that manager before the raw connection below
        // opens the same file.
        CoreDataManager schemaOnly(file);
        schemaOnly.persistentContainer();
    }
    namespace sqlite = quillmar::sqlite;
    // create is false because the file must already exist from the step above. Any failure prints
    // the SQLite error and ends the process, since no benchmark can run on a store that was not
    // filled.
    auto db = sqlite::openConnection(file, /*create=*/false, std::chrono::seconds(5));
    if (!db) {
        std::fprintf(stderr, "sqlite: %s\n", db.error().description.c_str());
        std::exit(1);
    }
    sqlite3* raw = db.value().get();
    auto insert = sqlite::Statement::prepare(
        raw,
        "INSERT INTO LogEntry (id, message, level, timestamp, sequenceNumber, objectData) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    const auto now = quillmar::logDateNow().time_since_epoch().count();
    (void)sqlite::execute(raw, "BEGIN");
    for (int i = 0; i < count; ++i) {
        sqlite::Statement& statement = insert.value();
        // The row index, in hex, makes each id unique. For example, i = 26 gives
        // "0000001A-0000-4000-8000-00000000001A".
        statement.bindText(1, fmt::format("{:08X}-0000-4000-8000-{:012X}", i, i));
        statement.bindText(2, fmt::format("AppDelegate record {} called", i));
        // Levels cycle through the first six entries of kLogLevelAllCases by i % 6, so rows 1, 7
        // and 13 share a level.
        statement.bindText(3, quillmar::rawValue(quillmar::kLogLevelAllCases[i % 6]));
        // Timestamps rise with i and stop 1000 units before now. With count 5, row 0 gets now -
        // 5000 and row 4 gets now - 1000.
        statement.bindInt64(4, now - (count - i) * 1000LL);
        statement.bindInt64(5, i + 1);
        statement.bindBlob(6, fmt::format(R"({{"index":{},"view":"list"}})", i));
        statement.step();
        statement.reset();
    }
    (void)sqlite::execute(raw, "COMMIT");
}

// Members are destroyed in reverse order of declaration. So each logger goes before the manager it
// was built on, and the folder, with the store files in it, is removed last.
struct Setup {
    quillmar::bench::ScratchFolder folder;
    std::unique_ptr<CoreDataManager> bigManager;
    std::unique_ptr<CoreDataLogger> bigLogger;
    std::unique_ptr<CoreDataManager> exportManager;
    std::unique_ptr<CoreDataLogger> exportLogger;
};
// Points at main's local Setup, and only after main has filled it, so this pointer is valid only
// while main runs.
Setup* setup = nullptr;

// The logger of a store of 1,000,000 rows, built on first use (it takes a while).
CoreDataLogger& bigLogger() {
    // Built on the first call, and every later call returns the same logger.
    if (!setup->bigLogger) {
        quillmar::bench::SilencedStdout quiet;
        const auto big = setup->folder.path() / "big" / "LogEntry.sqlite";
        fillStore(big, 1'000'000);
        setup->bigManager = std::make_unique<CoreDataManager>(big);
        setup->bigLogger = std::make_unique<CoreDataLogger>(false, *setup->bigManager);
    }
    return *setup->bigLogger;
}

void BM_GetLogs5000Of1M(benchmark::State& state) {
    // Argument 0 reads all levels; argument 1 reads only error records.
    const std::optional<LogLevel> level =
        state.range(0) ? std::optional(LogLevel::error) : std::nullopt;
    for (auto _ : state) {
        auto logs = bigLogger().getLogs(level, 5000);
        // A result shorter than 5000 marks the run as failed, so a smaller query is never reported
        // as the measured one.
        if (logs.size() != 5000) {
            state.SkipWithError("short result");
        }
        benchmark::DoNotOptimize(logs);
    }
}
BENCHMARK(BM_GetLogs5000Of1M)
    ->ArgName("errorsOnly")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 5,000 own records and the core library's full ring of 20,000 records.
void BM_ExportToFile(benchmark::State& state) {
    const int limit = static_cast<int>(state.range(0));
    const auto file = setup->folder.path() / "export.csv";
    for (auto _ : state) {
        // Each iteration rewrites the same file with no level filter. Limit 20,000 or 5,000 sets
        // how many rows are written.
        if (!setup->exportLogger->exportLogsToCSV(file, std::nullopt, limit)) {
            state.SkipWithError("export failed");
        }
    }
    // The counter reports the size of the file left by the last iteration.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_ExportToFile)
    ->ArgName("limit")
    ->Arg(20'000)
    ->Arg(5'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The parts of the export: the core library's snapshot text alone, then decoded, then the
// rows and the CSV text built from both sources.
void BM_CoreSnapshotText(benchmark::State& state) {
    for (auto _ : state) {
        // The text is allocated by the core library, so it is released with the library's own free
        // function.
        char* text = quillmar_vantic_export_logs_json();
        benchmark::DoNotOptimize(text);
        quillmar_vantic_free_cstring(text);
    }
}
BENCHMARK(BM_CoreSnapshotText)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LoadCoreLibraryLogRows(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CoreDataLogger::loadCoreLibraryLogRows(20'000));
    }
}
BENCHMARK(BM_LoadCoreLibraryLogRows)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BuildRowsAndCSV(benchmark::State& state) {
    // Both inputs are loaded once before the loop, so only the merge and the CSV formatting are
    // timed.
    const auto own = setup->exportLogger->getLogs(std::nullopt, 5000);
    const auto core = CoreDataLogger::loadCoreLibraryLogRows(20'000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            CoreDataLogger::buildCSV(CoreDataLogger::buildExportRows(own, core)));
    }
}
BENCHMARK(BM_BuildRowsAndCSV)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_WriteFileAtomically(benchmark::State& state) {
    // The CSV text is built once, and each iteration times only the write of the same text.
    const std::string text = CoreDataLogger::buildCSV(CoreDataLogger::buildExportRows(
        setup->exportLogger->getLogs(std::nullopt, 5000),
        CoreDataLogger::loadCoreLibraryLogRows(20'000)));
    const auto file = setup->folder.path() / "written.csv";
    for (auto _ : state) {
        if (!quillmar::writeFileAtomically(file, text)) {
            state.SkipWithError("write failed");
        }
    }
}
BENCHMARK(BM_WriteFileAtomically)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    Setup owned;
    {
        quillmar::bench::SilencedStdout quiet;  // store messages and the core's console echo

        const auto exported = owned.folder.path() / "export" / "LogEntry.sqlite";
        // This store gets 5,000 own records, matching what BM_ExportToFile and the build
        // benchmarks read.
        fillStore(exported, 5'000);
        owned.exportManager = std::make_unique<CoreDataManager>(exported);
        owned.exportLogger = std::make_unique<CoreDataLogger>(false, *owned.exportManager);
        // Before start-up the core library writes each record at once.
        for (int i = 0; i < 20'000; ++i) {
            // 20,000 records give the core library a full ring for the exports to merge.
            vantic::log_msg(fmt::format("utility ws client: frame {} handled", i),
                            vantic::CoreLogLevel::Debug, nlohmann::json{{"len", i}},
                            "src/utils/websocketclient/utility_client.rs", 120);
        }
    }
    // The pointer is set only after the filling, so every benchmark sees the complete Setup.
    setup = &owned;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
