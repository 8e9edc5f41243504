// End-to-end figures of the utility client against the desktop-app stand-in on loopback, each
// next to a bare Beast WebSocket (no cipher, no JSON) measured in the same run: round-trip
// latency, sending throughput, a full scan with nothing listening, and the time from a desktop
// app starting to listen to the "connected" event. Product timings: 400 ms per port, 2 s wait.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "client/bench_support.hpp"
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
constexpr int kThroughputTexts = 50000;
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

Percentiles core_round_trips() {
    std::vector<double> samples;
    for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
        const auto before = event_counts().events.load(std::memory_order_acquire);
        const auto start = Clock::now();
        if (!utility_ws_send_message(kMessage.c_str()) ||
            !spin_until_above(event_counts().events, before)) {
            std::fprintf(stderr, "round trip %d failed\n", i);
            std::exit(1);
        }
        if (i >= kWarmUp) {
            samples.push_back(micros(Clock::now() - start));
        }
    }
    return percentiles(samples);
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

double core_texts_per_second(const DesktopAppStandin& standin) {
    const auto opened_before = standin.observed().plaintexts_opened;
    const auto start = Clock::now();
    for (int i = 0; i < kThroughputTexts;) {
        if (utility_ws_send_message(kMessage.c_str())) {
            ++i;
        } else {
            // The queue of 64 is full; an application would not hammer it either.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    if (!standin.wait_until(
            [&](const auto& o) { return o.plaintexts_opened >= opened_before + kThroughputTexts; },
            std::chrono::seconds(60))) {
        std::fprintf(stderr, "the stand-in did not receive every text\n");
        std::exit(1);
    }
    return kThroughputTexts / std::chrono::duration<double>(Clock::now() - start).count();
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

// Figures to print: all of them, or those named on the command line (scan, listen, roundtrip,
// throughput).
int main(int argc, char** argv) {
    const std::vector<std::string> chosen(argv + 1, argv + argc);
    const auto wanted = [&](const std::string& name) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };
    FigureOutput out;
    // 999 ports like the product's range, but away from it so no other process is disturbed.
    const qv_test::PortBlock range = qv_test::free_port_block(999);
    const qv_test::PortBlock bare_ports = qv_test::free_port_block(2);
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

    if (wanted("roundtrip")) {
        DesktopAppStandin::Options echo_options;
        echo_options.echo_plaintexts = true;
        echo_options.record_traffic = false;
        auto echo = connect_standin(range.first, echo_options);
        const Percentiles core = core_round_trips();
        const Percentiles bare = bare_round_trips(bare_ports.first);
        out.print(
            "round trip, %zu-byte message: core p50 %.1f us p99 %.1f us; bare echo p50 %.1f us "
            "p99 %.1f us; ratio p50 %.2fx p99 %.2fx (target <= 1.5x)\n",
            kMessage.size(), core.p50_us, core.p99_us, bare.p50_us, bare.p99_us,
            core.p50_us / bare.p50_us, core.p99_us / bare.p99_us);
        quit(echo);
    }

    if (wanted("throughput")) {
        DesktopAppStandin::Options sink_options;
        sink_options.record_traffic = false;
        auto sink = connect_standin(range.first, sink_options);
        const double core = core_texts_per_second(*sink);
        const double bare = bare_texts_per_second(bare_ports.last);
        out.print(
            "throughput: core %.0f texts/s; bare %.0f texts/s; ratio %.2fx (target >= 0.5x)\n",
            core, bare, core / bare);
        quit(sink);
    }
    return 0;
}
