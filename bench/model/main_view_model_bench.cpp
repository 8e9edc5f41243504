// handleUtilityEvent of a "macfirstthreecredentials" event holding 1,000 passes, measured until
// its state change has been applied on the main queue (target: at most 10 ms). And a page
// offered to a browser-extension instance with 1k, 10k and 60k passes, until its sessions are
// in place (target: 60k within 0.5 s, growing linearly with the passes). The model runs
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

// Hands `event` to a model on the thread backend, this thread being its main thread, and runs
// the main queue until `applied` holds; `reset` puts the state back between rounds, untimed.
template <class Applied, class Reset>
void measureEvent(benchmark::State& state, quillmar::LoggerProtocol& logger,
                  const std::string& event, Applied applied, Reset reset) {
    quillmar::dispatch::ThreadDispatcher dispatcher;
    quillmar::MainViewModelEnvironment environment;
    environment.dispatcher = &dispatcher;
    environment.logger = &logger;
    environment.send = [](const std::string&) { return true; };
    environment.shell = [] { return static_cast<quillmar::ShellServices*>(nullptr); };
    auto model = quillmar::MainViewModel::create(std::move(environment));

    for (auto _ : state) {
        model->handleUtilityEvent(event);
        dispatcher.mainQueueDriver().runPending();
        if (!applied(*model)) {
            state.SkipWithError("the state change was not applied");
            break;
        }
        state.PauseTiming();
        reset(*model);
        state.ResumeTiming();
    }
    state.counters["event_bytes"] = static_cast<double>(event.size());
}

void runEventUntilApplied(benchmark::State& state, quillmar::LoggerProtocol& logger) {
    measureEvent(
        state, logger, firstThreeEvent(1000),
        [](const quillmar::MainViewModel& model) { return model.passData->size() == 1000; },
        [](quillmar::MainViewModel& model) { model.passData = {}; });
}

// A "urldetectedpass" event for one browser-extension instance, about 100 bytes per pass as
// the desktop app sends them. Every tenth uid repeats an earlier one: the later copy wins.
std::string urlDetectedForInstanceEvent(int passes) {
    nlohmann::json offered = nlohmann::json::array();
    for (int i = 0; i < passes; ++i) {
        const int uidNumber = i % 10 == 9 ? i - 5 : i;
        offered.push_back({{"id", i},
                           {"uid", "5f0c9a1e-8d0b-4f7e-" + std::to_string(100000000 + uidNumber)},
                           {"name", "Service " + std::to_string(i)},
                           {"url", "https://s" + std::to_string(i) + ".example.test"},
                           {"onlyble", false},
                           {"data", ""},
                           {"passtype", "password"},
                           {"passperiod", "90"}});
    }
    const nlohmann::json details = {{"weburl", "https://shop.example.test/login"},
                                    {"passes", offered},
                                    {"tabid", "7"},
                                    {"clientid", "client-1"},
                                    {"instance_id", "extension-instance-1"}};
    return nlohmann::json{
        {"type", "urldetectedpass"},
        {"data",
         {{"purpose", "urldetectedpass"}, {"model", "Pass"}, {"result", "ok"}, {"data", details}}}}
        .dump();
}

void BM_UrlDetectedForInstance(benchmark::State& state) {
    DroppingLogger logger;
    const int passes = static_cast<int>(state.range(0));
    const auto expected = static_cast<std::size_t>(passes - passes / 10);
    measureEvent(
        state, logger, urlDetectedForInstanceEvent(passes),
        [&](const quillmar::MainViewModel& model) {
            return model.chromeSessionPasses->size() == expected;
        },
        [](quillmar::MainViewModel& model) { model.chromeSessionPasses = {}; });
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
BENCHMARK(BM_UrlDetectedForInstance)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
