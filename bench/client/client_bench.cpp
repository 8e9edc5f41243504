// End-to-end figures of the utility client against the desktop-app stand-in on loopback, each
// next to yardsticks measured in the same run: the fair limit (FairClient: one thread sealing,
// writing, reading and opening, nothing else, against a stand-in of its own), the same with
// the seven log records the product's client thread writes per round trip (for the round trip:
// what the records cost, apart from the rest) and a bare Beast WebSocket (no cipher, no JSON).
// Each client has its own stand-in, that is its own server thread: one server thread serving
// two busy clients answers whichever the scheduler pairs it with several times faster than the
// other, and that would be measured instead of the clients. Figures: round-trip latency, sending
// throughput, CPU per round trip at a sparse pace, CPU and context switches while scanning with
// nothing listening and while connected and idle, a full scan's duration, and the time from a
// desktop app starting to listen to the "connected" event. Product timings: 400 ms per port, 2 s
// wait.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/bench_support.hpp"
#include "client/fair_client.hpp"
#include "quillmar_vantic.h"
#include "support/desktop_app_standin.hpp"
#include "support/loopback_ports.hpp"
#include "utils/websocketclient/port_scan.hpp"
#include "utils/websocketclient/utility_client_config.hpp"

namespace {

using namespace qv_bench;
using qv_test::BareWebSocketServer;
using qv_test::DesktopAppStandin;

constexpr int kScanRuns = 10;
constexpr int kListenTrials = 4;
constexpr int kRoundTrips = 5000;
constexpr int kWarmUp = 500;
constexpr int kRoundTripBlock = 250;
constexpr int kThroughputTexts = 50000;
constexpr int kThroughputBlock = 5000;
constexpr int kSparseRoundTrips = 600;
constexpr auto kSparseInterval = std::chrono::milliseconds(5);  // 200 round trips per second
constexpr auto kScanWatch = std::chrono::seconds(12);
constexpr auto kIdleWatch = std::chrono::seconds(10);
const std::string kMessage =
    R"({"type":"searchcredentials","data":{"query":"example.com","tabid":"1234","instance_id":"a1b2c3d4"}})";

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}
double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Scans the whole range once per run with the client's own scan; nothing listens there.
std::vector<double> scan_durations_ms(const vantic::internal::UtilityClientConfig& config) {
    boost::asio::thread_pool pool(2);
    const auto strand = boost::asio::make_strand(pool.get_executor());
    std::vector<double> durations;
    for (int run = 0; run < kScanRuns; ++run) {
        const auto start = Clock::now();
        const bool answered =
            boost::asio::co_spawn(
                strand,
                [&]() -> boost::asio::awaitable<bool> {
                    co_return (co_await vantic::connect_with_fallback(strand, config)).ok();
                },
                boost::asio::use_future)
                .get();
        durations.push_back(millis(Clock::now() - start));
        if (answered) {
            std::fprintf(stderr, "a server answered inside the scan range; figures void\n");
        }
    }
    pool.join();
    return durations;
}

// Each FAIR client's callback counts apart from the product's.
std::atomic<std::uint64_t> g_fair_events{0};
bool count_fair_event(const char*) {
    g_fair_events.fetch_add(1, std::memory_order_release);
    g_fair_events.notify_all();
    return true;
}
std::atomic<std::uint64_t> g_fair_with_records_events{0};
bool count_fair_with_records_event(const char*) {
    g_fair_with_records_events.fetch_add(1, std::memory_order_release);
    g_fair_with_records_events.notify_all();
    return true;
}

// A way to send a text and the counter its echo raises.
struct Path {
    std::function<bool(const std::string&)> send;
    const std::atomic<std::uint64_t>* events;
};

Path core_path() {
    return {[](const std::string& text) { return utility_ws_send_message(text.c_str()); },
            &event_counts().events};
}
Path fair_path(FairClient& fair) {
    return {[&fair](const std::string& text) { return fair.send(text); }, &g_fair_events};
}
Path fair_with_records_path(FairClient& fair) {
    return {[&fair](const std::string& text) { return fair.send(text); },
            &g_fair_with_records_events};
}

void round_trips(const Path& path, int count, std::vector<double>* samples) {
    for (int i = 0; i < count; ++i) {
        const auto before = path.events->load(std::memory_order_acquire);
        const auto start = Clock::now();
        if (!path.send(kMessage) || !spin_until_above(*path.events, before)) {
            std::fprintf(stderr, "round trip %d failed\n", i);
            std::exit(1);
        }
        if (samples != nullptr) {
            samples->push_back(micros(Clock::now() - start));
        }
    }
}

// The paths in alternating short blocks, so that all see the same machine load; percentiles in
// the order of `paths`.
std::vector<Percentiles> alternating_round_trips(const std::vector<Path>& paths) {
    for (const Path& path : paths) {
        round_trips(path, kWarmUp, nullptr);
    }
    std::vector<std::vector<double>> samples(paths.size());
    for (int done = 0; done < kRoundTrips; done += kRoundTripBlock) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            round_trips(paths[i], kRoundTripBlock, &samples[i]);
        }
    }
    std::vector<Percentiles> figures;
    for (const auto& path_samples : samples) {
        figures.push_back(percentiles(path_samples));
    }
    return figures;
}

// Process CPU per round trip when round trips come one every 5 ms. The caller sleeps while it
// waits for the echo, as an application's thread would, so that only the work is counted.
double cpu_us_per_sparse_round_trip(const Path& path) {
    round_trips(path, 50, nullptr);
    const double cpu_before = process_cpu_ms();
    auto next = Clock::now();
    for (int i = 0; i < kSparseRoundTrips; ++i) {
        next += kSparseInterval;
        const auto before = path.events->load(std::memory_order_acquire);
        if (!path.send(kMessage)) {
            std::fprintf(stderr, "sparse round trip %d not queued\n", i);
            std::exit(1);
        }
        for (auto seen = before; seen == before; seen = path.events->load()) {
            path.events->wait(seen);
        }
        std::this_thread::sleep_until(next);
    }
    return (process_cpu_ms() - cpu_before) * 1e3 / kSparseRoundTrips;
}

Percentiles bare_round_trips(std::uint16_t port) {
    BareWebSocketServer echo(port, BareWebSocketServer::Mode::Echo);
    BareClient client(port);
    std::vector<double> samples;
    for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
        const auto start = Clock::now();
        client.send(kMessage);
        client.receive();
        if (i >= kWarmUp) {
            samples.push_back(micros(Clock::now() - start));
        }
    }
    return percentiles(samples);
}

// Time to send `count` texts and have the stand-in open them all.
Clock::duration time_to_deliver(const Path& path, const DesktopAppStandin& standin, int count) {
    const auto opened_before = standin.observed().plaintexts_opened;
    const auto start = Clock::now();
    for (int i = 0; i < count;) {
        if (path.send(kMessage)) {
            ++i;
        } else {
            // The queue of 64 is full; an application would not hammer it either.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    if (!standin.wait_until(
            [&](const auto& o) {
                return o.plaintexts_opened >= opened_before + static_cast<std::uint64_t>(count);
            },
            std::chrono::seconds(60))) {
        std::fprintf(stderr, "the stand-in did not receive every text\n");
        std::exit(1);
    }
    return Clock::now() - start;
}

// Texts per second of each path, sending in alternating blocks as for the round trips.
std::pair<double, double> texts_per_second(const Path& core, const DesktopAppStandin& core_sink,
                                           const Path& fair, const DesktopAppStandin& fair_sink) {
    Clock::duration core_time{};
    Clock::duration fair_time{};
    for (int sent = 0; sent < kThroughputTexts; sent += kThroughputBlock) {
        core_time += time_to_deliver(core, core_sink, kThroughputBlock);
        fair_time += time_to_deliver(fair, fair_sink, kThroughputBlock);
    }
    const auto rate = [](Clock::duration time) {
        return kThroughputTexts / std::chrono::duration<double>(time).count();
    };
    return {rate(core_time), rate(fair_time)};
}

double bare_texts_per_second(std::uint16_t port) {
    BareWebSocketServer sink(port, BareWebSocketServer::Mode::Sink);
    BareClient client(port);
    const auto start = Clock::now();
    for (int i = 0; i < kThroughputTexts; ++i) {
        client.send(kMessage);
    }
    sink.wait_until_received(kThroughputTexts, std::chrono::seconds(60));
    return kThroughputTexts / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Figures to print: all of them, or those named on the command line (scan, scancpu, listen,
// roundtrip, sparse, throughput, idle).
int main(int argc, char** argv) {
    const std::vector<std::string> chosen(argv + 1, argv + argc);
    const auto wanted = [&](const std::string& name) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };
    FigureOutput out;
    // 999 ports like the product's range, but away from it so no other process is disturbed.
    const qv_test::PortBlock range = qv_test::free_port_block(999);
    // Away from the scanned range too, so that the client never finds the yardsticks' servers.
    const auto outside_range = [&range](int count) {
        for (;;) {
            const qv_test::PortBlock block = qv_test::free_port_block(count);
            if (block.last < range.first || block.first > range.last) {
                return block;
            }
        }
    };
    const qv_test::PortBlock bare_ports = outside_range(2);
    const qv_test::PortBlock fair_ports = outside_range(2);
    auto& config = vantic::internal::utility_client_config();
    config.first_port = range.first;
    config.last_port = range.last;

    double worst_scan_ms = 0;
    if (wanted("scan") || wanted("listen")) {
        auto scans = scan_durations_ms(config);
        std::sort(scans.begin(), scans.end());
        worst_scan_ms = scans.back();
        out.print(
            "full scan of 999 ports, nothing listening: median %.2f ms, worst %.2f ms "
            "(target <= 50 ms)\n",
            scans[scans.size() / 2], worst_scan_ms);
    }

    char* answer = quillmar_vantic_init();
    quillmar_vantic_free_cstring(answer);
    register_utility_event_callback(&count_event);

    if (wanted("scancpu")) {
        // The client scans every 2 s from start-up on; nothing listens.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const ThreadsUsage before = other_threads_usage();
        std::this_thread::sleep_for(kScanWatch);
        const ThreadsUsage used = other_threads_usage() - before;
        const double seconds = std::chrono::duration<double>(kScanWatch).count();
        out.print(
            "scanning, nothing listening: %.0f ms CPU per minute, %.1f context switches/s: %.1f "
            "wake-ups, %.1f preemptions by other load (targets <= 500 ms, <= 10/s)\n",
            used.cpu_ms * 60 / seconds,
            static_cast<double>(used.wakeups + used.preemptions) / seconds,
            static_cast<double>(used.wakeups) / seconds,
            static_cast<double>(used.preemptions) / seconds);
    }

    if (wanted("listen")) {
        // A desktop app on the last port, starting at a random moment of the client's cycle.
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> phase_ms(0, 2000);
        double worst_listen_ms = 0;
        for (int trial = 0; trial < kListenTrials; ++trial) {
            std::this_thread::sleep_for(std::chrono::milliseconds(phase_ms(random)));
            const auto start = Clock::now();
            auto standin = connect_standin(range.last, {});
            const double ms = millis(Clock::now() - start);
            worst_listen_ms = std::max(worst_listen_ms, ms);
            out.print("listening to connected, trial %d: %.1f ms\n", trial + 1, ms);
            quit(standin);
        }
        out.print(
            "listening to connected: worst %.1f ms (target <= 2000 ms + one scan = %.1f ms)\n",
            worst_listen_ms, 2000 + worst_scan_ms);
    }

    if (wanted("roundtrip") || wanted("sparse") || wanted("idle")) {
        DesktopAppStandin::Options echo_options;
        echo_options.echo_plaintexts = true;
        echo_options.record_traffic = false;
        auto echo = connect_standin(range.first, echo_options);
        if (wanted("idle")) {
            // Let the records of the connection be written first.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const ThreadsUsage before = other_threads_usage();
            std::this_thread::sleep_for(kIdleWatch);
            const ThreadsUsage used = other_threads_usage() - before;
            out.print(
                "connected and idle for 10 s: %.3f ms CPU, %llu context switches "
                "(target 0, 0)\n",
                used.cpu_ms, static_cast<unsigned long long>(used.wakeups + used.preemptions));
        }
        if (wanted("roundtrip") || wanted("sparse")) {
            const DesktopAppStandin fair_echo(fair_ports.first, echo_options);
            FairClient fair(fair_ports.first, &count_fair_event);
            if (wanted("roundtrip")) {
                // A second fair client that also logs what the product's client thread logs,
                // with a stand-in of its own.
                const DesktopAppStandin records_echo(fair_ports.last, echo_options);
                FairClient fair_with_records(fair_ports.last, &count_fair_with_records_event,
                                             FairClient::Records::LikeTheClientThread);
                const auto figures = alternating_round_trips(
                    {core_path(), fair_path(fair), fair_with_records_path(fair_with_records)});
                const Percentiles& core = figures[0];
                const Percentiles& fair_rt = figures[1];
                const Percentiles& fair_records = figures[2];
                const Percentiles bare = bare_round_trips(bare_ports.first);
                out.print(
                    "round trip, %zu-byte message: core p50 %.1f us p99 %.1f us; fair p50 %.1f "
                    "us p99 %.1f us; fair with the client thread's records p50 %.1f us p99 %.1f "
                    "us; bare echo p50 %.1f us p99 %.1f us\n",
                    kMessage.size(), core.p50_us, core.p99_us, fair_rt.p50_us, fair_rt.p99_us,
                    fair_records.p50_us, fair_records.p99_us, bare.p50_us, bare.p99_us);
                out.print(
                    "  core vs fair: p50 %.2fx p99 %.2fx (targets <= 1.5x, <= 2x); core vs fair "
                    "with records: p50 %.2fx p99 %.2fx; core vs bare: p50 %.2fx p99 %.2fx\n",
                    core.p50_us / fair_rt.p50_us, core.p99_us / fair_rt.p99_us,
                    core.p50_us / fair_records.p50_us, core.p99_us / fair_records.p99_us,
                    core.p50_us / bare.p50_us, core.p99_us / bare.p99_us);
            }
            if (wanted("sparse")) {
                const double core = cpu_us_per_sparse_round_trip(core_path());
                const double fair_cpu = cpu_us_per_sparse_round_trip(fair_path(fair));
                out.print(
                    "CPU per round trip at 200 round trips/s (whole process, stand-in included): "
                    "core %.1f us, fair %.1f us, ratio %.2fx (target <= 2x)\n",
                    core, fair_cpu, core / fair_cpu);
            }
        }
        quit(echo);
    }

    if (wanted("throughput")) {
        DesktopAppStandin::Options sink_options;
        sink_options.record_traffic = false;
        auto sink = connect_standin(range.first, sink_options);
        double core = 0;
        double fair_tps = 0;
        {
            const DesktopAppStandin fair_sink(fair_ports.first, sink_options);
            FairClient fair(fair_ports.first, &count_fair_event);
            std::tie(core, fair_tps) =
                texts_per_second(core_path(), *sink, fair_path(fair), fair_sink);
        }
        const double bare = bare_texts_per_second(bare_ports.last);
        out.print(
            "throughput: core %.0f texts/s; fair %.0f texts/s; bare %.0f texts/s; core vs fair "
            "%.2fx (target >= 0.8x), core vs bare %.2fx\n",
            core, fair_tps, bare, core / fair_tps, core / bare);
        quit(sink);
    }
    return 0;
}
