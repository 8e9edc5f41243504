// What a caller of log() pays: the sequence lock, a clock reading and the hand-over to the
// logger's queue. The store is a real WAL file written by the queue meanwhile.

#include <benchmark/benchmark.h>

#include <memory>

#include "core_data_logger.hpp"
#include "logging_bench_support.hpp"

namespace {

using quillmar::CoreDataLogger;
using quillmar::CoreDataManager;
using quillmar::LogLevel;

struct Setup {
    quillmar::bench::ScratchFolder folder;
    std::unique_ptr<CoreDataManager> manager;
    std::unique_ptr<CoreDataLogger> logger;
};
Setup* setup = nullptr;

void BM_LogWithoutDetails(benchmark::State& state) {
    CoreDataLogger& logger = *setup->logger;
    for (auto _ : state) {
        logger.log("MainViewModel ensureConnected called", LogLevel::info);
    }
}

void BM_LogWithDetails(benchmark::State& state) {
    CoreDataLogger& logger = *setup->logger;
    for (auto _ : state) {
        logger.log("Utility message sent", LogLevel::debug,
                   {{"type", "getfirstthreecredentials"}, {"queued", true}, {"attempt", 2}});
    }
}

// The caller's own part of the call above: building its details, without logging them.
void BM_BuildDetailsOnly(benchmark::State& state) {
    for (auto _ : state) {
        quillmar::LogObject details{
            {"type", "getfirstthreecredentials"}, {"queued", true}, {"attempt", 2}};
        benchmark::DoNotOptimize(details);
    }
}

// Fixed iteration counts keep the queue's backlog, and so the run time, bounded.
BENCHMARK(BM_LogWithoutDetails)->Iterations(200'000)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_LogWithoutDetails)
    ->Iterations(50'000)
    ->Threads(8)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LogWithDetails)->Iterations(200'000)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_LogWithDetails)
    ->Iterations(50'000)
    ->Threads(8)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BuildDetailsOnly)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    Setup owned;
    owned.manager =
        std::make_unique<CoreDataManager>(owned.folder.path() / "store" / "LogEntry.sqlite");
    owned.logger = std::make_unique<CoreDataLogger>(false, *owned.manager);
    setup = &owned;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    owned.logger->flush(std::chrono::minutes(5));
    return 0;
}
