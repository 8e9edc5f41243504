// handleUtilityEvent of a "macfirstthreecredentials" event holding 1,000 passes, measured until
// its state change has been applied on the main queue (target: at most 10 ms). The model runs
// on the thread backend with this thread as its main thread, as in the program. Two loggers:
// the application's own, storing into a temporary SQLite file, and one that drops records, to
// show the model's own share.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core_data_logger.hpp"
#include "core_data_manager.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "dropping_logger.hpp"
#include "main_view_model.hpp"

namespace {

using quillmar::DroppingLogger;

std::string firstThreeEvent(int passes) {
    nlohmann::json credentials = nlohmann::json::array();
    for (int i = 0; i < passes; ++i) {
        const std::string uid = "3F2504E0-4F89-11D3-9A0C-" + std::to_string(100000000000 + i);
        credentials.push_back(
            {{"id", i},
             {"uid", uid},
             {"name", "Service " + std::to_string(i)},
             {"url", "https://service" + std::to_string(i) + ".example.test/login"},
             {"onlyble", i % 7 == 0},
             // About the size of an encrypted vault item.
             {"data", "U2FsdGVkX1" + std::string(300, 'A' + i % 26)},
             {"passtype", "login"},
             {"passperiod", "0"}});
    }
    return nlohmann::json{{"type", "macfirstthreecredentials"},
                          {"data", {{"credentials", credentials}}}}
        .dump();
}

void runEventUntilApplied(benchmark::State& state, quillmar::LoggerProtocol& logger) {
    quillmar::dispatch::ThreadDispatcher dispatcher;
    quillmar::MainViewModelEnvironment environment;
    environment.dispatcher = &dispatcher;
    environment.logger = &logger;
    environment.send = [](const std::string&) { return true; };
    environment.shell = [] { return static_cast<quillmar::ShellServices*>(nullptr); };
    auto model = quillmar::MainViewModel::create(std::move(environment));
    const std::string event = firstThreeEvent(1000);

    for (auto _ : state) {
        model->handleUtilityEvent(event);
        dispatcher.mainQueueDriver().runPending();
        if (model->passData->size() != 1000) {
            state.SkipWithError("the state change was not applied");
            break;
        }
        state.PauseTiming();
        model->passData = {};
        state.ResumeTiming();
    }
    state.counters["event_bytes"] = static_cast<double>(event.size());
}

void BM_FirstThreeCredentials1000_ApplicationLogger(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("qv_view_model_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        quillmar::CoreDataManager manager(folder / "logs.sqlite");
        quillmar::CoreDataLogger logger(false, manager);
        runEventUntilApplied(state, logger);
    }
    std::filesystem::remove_all(folder);
}

void BM_FirstThreeCredentials1000_DroppedLogs(benchmark::State& state) {
    DroppingLogger logger;
    runEventUntilApplied(state, logger);
}

BENCHMARK(BM_FirstThreeCredentials1000_ApplicationLogger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstThreeCredentials1000_DroppedLogs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
