// Caller cost of log_msg once the core is started: the time a calling thread spends in the call
// (copying the arguments and handing the record to the runtime), with 1 and with 8 callers.
// Every repetition starts with no backlog and queues fewer records than the backlog holds, so
// callers never wait for the record writer: what is measured is the caller's own cost.
// Records are printed by the runtime, so the process's own output goes to /dev/null and the
// report is written to the original standard output.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <iostream>
#include <ostream>

#include "quillmar_vantic.h"
#include "utils/logger/log_msg.hpp"

namespace {

// Wall time one caller spends per call. Google Benchmark's own time column divides a threaded
// run by its thread count (a throughput figure); this counter does not. The CPU column is the
// callers' CPU time per call.
void report_caller_time(benchmark::State& state) {
    state.counters["caller_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads |
                               benchmark::Counter::kInvert);
}

// Records one repetition queues at most, over all its threads: well under the backlog of 20,000.
constexpr benchmark::IterationCount kRecordsPerRepetition = 8000;

void drain_backlog(const benchmark::State&) {
    vantic::internal::wait_for_pending_log_records();
}

void BM_LogMsgCaller(benchmark::State& state) {
    for (auto _ : state) {
        vantic::log_msg("utility ws client: message queued successfully",
                        vantic::CoreLogLevel::Info, std::nullopt,
                        std::string("src/utils/websocketclient"), 42u);
    }
    report_caller_time(state);
}

void BM_LogMsgCallerWithContext(benchmark::State& state) {
    const nlohmann::json detail = {{"error",
                                    "Internal error: websocketclient utility ws client: "
                                    "no websocket server found"}};
    for (auto _ : state) {
        vantic::log_msg("utility ws client: connect failed", vantic::CoreLogLevel::Warning, detail,
                        std::string("src/utils/websocketclient"), 77u);
    }
    report_caller_time(state);
}

template <int Threads>
void configure(benchmark::internal::Benchmark* bench) {
    bench->Repetitions(20)
        ->ReportAggregatesOnly(true)
        ->Iterations(kRecordsPerRepetition / Threads)
        ->Setup(drain_backlog)
        ->UseRealTime()
        ->Threads(Threads);
}

BENCHMARK(BM_LogMsgCaller)->Apply(configure<1>);
BENCHMARK(BM_LogMsgCaller)->Apply(configure<8>);
BENCHMARK(BM_LogMsgCallerWithContext)->Apply(configure<1>);
BENCHMARK(BM_LogMsgCallerWithContext)->Apply(configure<8>);

}  // namespace

int main(int argc, char** argv) {
    char* answer = quillmar_vantic_init();
    const bool started = answer != nullptr && std::string(answer).starts_with(R"({"success":true)");
    quillmar_vantic_free_cstring(answer);
    if (!started) {
        std::fprintf(stderr, "core start-up failed\n");
        return 1;
    }

    // Keep the report, silence the records.
    const int report_fd = ::dup(STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    ::close(null_fd);
    __gnu_cxx::stdio_filebuf<char> report_buffer(report_fd, std::ios::out);
    std::ostream report(&report_buffer);

    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    report.flush();
    vantic::internal::wait_for_pending_log_records();
    return 0;
}
