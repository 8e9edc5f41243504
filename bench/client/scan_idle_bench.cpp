// The utility client while no desktop app runs, with the product's port range and timings:
// its CPU time and context switches per minute of scanning, then the time from a desktop app
// starting to listen to the client's key exchange, the stand-in started at random points of
// the client's cycle. In a network namespace of its own where the system allows it, so that
// nothing else listens on the range.
//
// Usage: scan_idle_bench [--full-scan] [--host-network] [--seconds N] [--rounds N]
//   --full-scan     connect to every port as if the kernel could not say which ports listen
//   --host-network  stay in the host's network namespace, with all of its listening sockets

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/bench_support.hpp"
#include "quillmar_vantic.h"
#include "support/desktop_app_standin.hpp"
#include "support/private_network.hpp"
#include "utils/websocketclient/utility_client_config.hpp"

namespace {

using namespace qv_bench;
using qv_test::DesktopAppStandin;

struct Settings {
    bool full_scan = false;
    bool host_network = false;
    int seconds = 60;
    int rounds = 10;
};

Settings parse(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--full-scan") {
            settings.full_scan = true;
        } else if (argument == "--host-network") {
            settings.host_network = true;
        } else if (argument == "--seconds" && i + 1 < argc) {
            settings.seconds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--rounds" && i + 1 < argc) {
            settings.rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--full-scan] [--host-network] [--seconds N] [--rounds N]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    return settings;
}

// From the stand-in starting to listen to the key exchange it answered, in milliseconds.
double time_to_key_exchange(std::uint16_t port) {
    std::atomic<bool> agreed{false};
    DesktopAppStandin::Options options;
    options.record_traffic = false;
    options.on_happening = [&agreed](std::string_view what, std::string_view) {
        if (what == "session") {
            agreed.store(true, std::memory_order_release);
            agreed.notify_all();
        }
    };
    const auto listening = Clock::now();
    auto standin = std::make_unique<DesktopAppStandin>(port, std::move(options));
    const auto deadline = listening + std::chrono::seconds(30);
    while (!agreed.load(std::memory_order_acquire) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - listening).count();
    if (!agreed.load()) {
        std::fprintf(stderr, "no key exchange within 30 s\n");
        std::exit(1);
    }
    quit(standin);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = parse(argc, argv);
    // Before any thread starts.
    std::string network_error;
    const bool private_network =
        !settings.host_network && qv_test::enterPrivateNetwork(&network_error);
    FigureOutput out;
    if (!private_network) {
        out.print("in the host's network namespace%s%s: other listeners on the range count too\n",
                  network_error.empty() ? "" : ", ", network_error.c_str());
    }
    auto& config = vantic::internal::utility_client_config();
    if (settings.full_scan) {
        config.listening_ports = nullptr;
    }
    char* answer = quillmar_vantic_init();
    quillmar_vantic_free_cstring(answer);
    register_utility_event_callback(&count_event);
    const char* mode = settings.full_scan ? "connect to every port" : "ask the kernel";

    // Past start-up and the first scan.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const ThreadsUsage before = other_threads_usage();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(settings.seconds));
    const ThreadsUsage used = other_threads_usage() - before;
    const double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
    const double seconds = minutes * 60.0;
    out.print(
        "idle scanning (%s), ports %u-%u, %d s: CPU %.1f ms per minute; context switches "
        "%.2f per second (%.2f wake-ups, %.2f preemptions)\n",
        mode, config.first_port, config.last_port, settings.seconds, used.cpu_ms / minutes,
        static_cast<double>(used.wakeups + used.preemptions) / seconds,
        static_cast<double>(used.wakeups) / seconds,
        static_cast<double>(used.preemptions) / seconds);

    if (!private_network) {
        return 0;  // a port of the range may be taken by someone else
    }
    // Starts spread over the client's whole cycle of scan and wait.
    std::mt19937 random(12345);
    const auto cycle = config.retry_wait + std::chrono::milliseconds(500);
    std::uniform_int_distribution<long> offset(0, static_cast<long>(cycle.count()));
    const std::uint16_t port =
        static_cast<std::uint16_t>(config.first_port + (config.last_port - config.first_port) / 2);
    std::vector<double> latencies;
    for (int round = 0; round < settings.rounds; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(offset(random)));
        latencies.push_back(time_to_key_exchange(port));
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    out.print(
        "desktop app on port %u listening to key exchange (%s), %d starts: median %.0f ms, "
        "p90 %.0f ms, max %.0f ms (wait after a failed scan %lld ms)\n",
        port, mode, settings.rounds, at(0.5), at(0.9), latencies.back(),
        static_cast<long long>(config.retry_wait.count()));
    return 0;
}
