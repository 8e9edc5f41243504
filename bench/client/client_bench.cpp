// End-to-end figures of the utility client against the desktop-app stand-in on loopback, each
// next to yardsticks measured in the same run: the fair limit (FairClient: one thread sealing,
// writing, reading and opening, nothing else, against a stand-in of its own), the same with
// the seven log records the product's client thread writes per round trip (for the round trip:
// what the records cost, apart from the rest) and a bare Beast WebSocket (no cipher, no JSON).
// Each client has its own stand-in, that is its own server thread: one server thread serving
// two busy clients answers whichever the scheduler pairs it with several times faster than the
// other, and that would be measured instead of the clients. The product and the yardsticks run in
// alternating blocks, the product first in one block and last in the next, and each figure is
// given for both orders: a path leaves work behind for the one after it (its log records are
// written once its thread has been quiet for 10 ms, during the next block), so a fixed order
// favours whichever path runs first. Figures: round-trip latency, sending throughput, CPU per
// round trip at a sparse pace (of the client's own threads and the caller, the stand-ins left
// out), CPU and context switches while scanning with
// nothing listening and while connected and idle, a full scan's duration, and the time from a
// desktop app starting to listen to the "connected" event. Product timings: 400 ms per port, 2 s
// wait.

#include <array>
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
#include "utils/logger/record_tasks.hpp"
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
constexpr int kSparseBlock = 100;
constexpr int kSparseBlocks = 6;  // per path: 600 round trips, half of them in each order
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

// Blocks alternate between two orders: the paths as given (the product first) and reversed
// (the product last). Every figure is kept by order, so that what one path leaves behind for
// the next (records still to be written, a CPU the scheduler moved) shows as a difference
// between the orders instead of weighing on one path only. As the order flips at every block,
// the order also says which path ran just before: with the product first it follows its own
// block and the others follow their neighbour towards the product; with the product last it
// follows its neighbour and the path farthest from it follows itself.
enum class Order { ProductFirst, ProductLast };
constexpr std::array kOrders{Order::ProductFirst, Order::ProductLast};
Order order_of_block(int block) {
    return block % 2 == 0 ? Order::ProductFirst : Order::ProductLast;
}
const char* order_name(Order order) {
    return order == Order::ProductFirst ? "product first" : "product last";
}
// Indices of `count` paths in a block's order.
std::vector<std::size_t> block_order(std::size_t count, Order order) {
    std::vector<std::size_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        indices[i] = order == Order::ProductFirst ? i : count - 1 - i;
    }
    return indices;
}

// Between blocks, optionally: the records of the block just run are written (the client thread
// starts their task once it has been quiet for 10 ms) before the next path starts.
bool g_settle_between_blocks = false;
void settle_if_asked() {
    if (!g_settle_between_blocks) {
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (vantic::log_requests_pending() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Round trips of one path, by the order of the blocks they ran in; and the first
// kBlockHead round trips of each block apart from the rest of it.
constexpr int kBlockHead = 25;
struct RoundTripSamples {
    std::array<std::vector<double>, 2> by_order;
    std::array<std::vector<double>, 2> head_by_order;
    std::array<std::vector<double>, 2> rest_by_order;
    std::vector<double> all() const {
        std::vector<double> both = by_order[0];
        both.insert(both.end(), by_order[1].begin(), by_order[1].end());
        return both;
    }
};

// The paths in alternating short blocks, so that all see the same machine load.
std::vector<RoundTripSamples> alternating_round_trips(const std::vector<Path>& paths) {
    for (const Path& path : paths) {
        round_trips(path, kWarmUp, nullptr);
    }
    std::vector<RoundTripSamples> samples(paths.size());
    int block = 0;
    for (int done = 0; done < kRoundTrips; done += kRoundTripBlock, ++block) {
        const Order order = order_of_block(block);
        const auto o = static_cast<std::size_t>(order);
        for (const std::size_t i : block_order(paths.size(), order)) {
            std::vector<double> block_samples;
            round_trips(paths[i], kRoundTripBlock, &block_samples);
            settle_if_asked();
            auto& kept = samples[i];
            kept.by_order[o].insert(kept.by_order[o].end(), block_samples.begin(),
                                    block_samples.end());
            kept.head_by_order[o].insert(kept.head_by_order[o].end(), block_samples.begin(),
                                         block_samples.begin() + kBlockHead);
            kept.rest_by_order[o].insert(kept.rest_by_order[o].end(),
                                         block_samples.begin() + kBlockHead, block_samples.end());
        }
    }
    return samples;
}

// CPU of one path's sparse round trips: of the client's own threads and of the calling thread
// (which queues the text and sleeps until its echo comes), and of the whole process (the
// stand-ins included) for comparison with earlier figures.
struct SparseCpu {
    double client_threads_ms = 0;
    double caller_ms = 0;
    double process_ms = 0;
    int round_trips = 0;
    double client_us_per_round_trip() const {
        return (client_threads_ms + caller_ms) * 1e3 / round_trips;
    }
    double process_us_per_round_trip() const { return process_ms * 1e3 / round_trips; }
};

// Round trips one every 5 ms. The caller sleeps while it waits for the echo, as an
// application's thread would, so that only the work is counted. The block ends once its
// records are written, so that they count for it and not for the next path's block.
void sparse_block(const Path& path, const std::vector<pid_t>& client_threads, SparseCpu& cpu) {
    const pid_t caller = current_thread_id();
    const double client_before = threads_cpu_ms(client_threads);
    const double caller_before = threads_cpu_ms({caller});
    const double process_before = process_cpu_ms();
    auto next = Clock::now();
    for (int i = 0; i < kSparseBlock; ++i) {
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
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    while (vantic::log_requests_pending()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    cpu.client_threads_ms += threads_cpu_ms(client_threads) - client_before;
    cpu.caller_ms += threads_cpu_ms({caller}) - caller_before;
    cpu.process_ms += process_cpu_ms() - process_before;
    cpu.round_trips += kSparseBlock;
}

// The product and FAIR in alternating blocks, in both orders: [order][path].
std::array<std::array<SparseCpu, 2>, 2> sparse_cpu(
    const std::array<Path, 2>& paths, const std::array<std::vector<pid_t>, 2>& client_threads) {
    for (const Path& path : paths) {
        round_trips(path, 50, nullptr);
    }
    std::array<std::array<SparseCpu, 2>, 2> cpu{};
    for (int block = 0; block < kSparseBlocks; ++block) {
        const Order order = order_of_block(block);
        for (const std::size_t i : block_order(paths.size(), order)) {
            sparse_block(paths[i], client_threads[i], cpu[static_cast<std::size_t>(order)][i]);
        }
    }
    return cpu;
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

// Texts per second of each path, sending in alternating blocks as for the round trips:
// [order][path], the product first.
std::array<std::array<double, 2>, 2> texts_per_second(
    const std::array<Path, 2>& paths, const std::array<const DesktopAppStandin*, 2>& sinks) {
    std::array<std::array<Clock::duration, 2>, 2> time{};
    std::array<int, 2> texts_by_order{};
    int block = 0;
    for (int sent = 0; sent < kThroughputTexts; sent += kThroughputBlock, ++block) {
        const Order order = order_of_block(block);
        const auto o = static_cast<std::size_t>(order);
        for (const std::size_t i : block_order(paths.size(), order)) {
            time[o][i] += time_to_deliver(paths[i], *sinks[i], kThroughputBlock);
            settle_if_asked();
        }
        texts_by_order[o] += kThroughputBlock;
    }
    std::array<std::array<double, 2>, 2> rates{};
    for (std::size_t o = 0; o < 2; ++o) {
        for (std::size_t i = 0; i < 2; ++i) {
            rates[o][i] = texts_by_order[o] / std::chrono::duration<double>(time[o][i]).count();
        }
    }
    return rates;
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
// roundtrip, sparse, throughput, idle). With "settled" among them, each block of round trips or
// throughput starts only once the records of the block before are written.
int main(int argc, char** argv) {
    std::vector<std::string> chosen(argv + 1, argv + argc);
    if (const auto settled = std::find(chosen.begin(), chosen.end(), "settled");
        settled != chosen.end()) {
        g_settle_between_blocks = true;
        chosen.erase(settled);
    }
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

    const std::vector<pid_t> threads_before_core = thread_ids();
    char* answer = quillmar_vantic_init();
    quillmar_vantic_free_cstring(answer);
    register_utility_event_callback(&count_event);
    // The client thread and the runtime's workers, which write its records.
    const std::vector<pid_t> core_threads = threads_started(threads_before_core, thread_ids());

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
            const std::vector<pid_t> threads_before_fair = thread_ids();
            FairClient fair(fair_ports.first, &count_fair_event);
            const std::vector<pid_t> fair_threads =
                threads_started(threads_before_fair, thread_ids());
            if (wanted("roundtrip")) {
                // A second fair client that also logs what the product's client thread logs,
                // with a stand-in of its own.
                const DesktopAppStandin records_echo(fair_ports.last, echo_options);
                FairClient fair_with_records(fair_ports.last, &count_fair_with_records_event,
                                             FairClient::Records::LikeTheClientThread);
                const auto samples = alternating_round_trips(
                    {core_path(), fair_path(fair), fair_with_records_path(fair_with_records)});
                const Percentiles bare = bare_round_trips(bare_ports.first);
                const auto print_round_trips = [&](const char* label, const Percentiles& core,
                                                   const Percentiles& fair_rt,
                                                   const Percentiles& fair_records) {
                    out.print(
                        "round trip, %s: core p50 %.1f us p99 %.1f us; fair p50 %.1f us p99 "
                        "%.1f us; fair with the client thread's records p50 %.1f us p99 %.1f "
                        "us\n",
                        label, core.p50_us, core.p99_us, fair_rt.p50_us, fair_rt.p99_us,
                        fair_records.p50_us, fair_records.p99_us);
                    out.print(
                        "  core vs fair: p50 %.2fx p99 %.2fx (targets <= 1.5x, <= 2x); core vs "
                        "fair with records: p50 %.2fx p99 %.2fx\n",
                        core.p50_us / fair_rt.p50_us, core.p99_us / fair_rt.p99_us,
                        core.p50_us / fair_records.p50_us, core.p99_us / fair_records.p99_us);
                };
                out.print(
                    "round trips of a %zu-byte message, %d blocks of %d per path%s\n",
                    kMessage.size(), kRoundTrips / kRoundTripBlock, kRoundTripBlock,
                    g_settle_between_blocks ? ", each block after the last one's records" : "");
                for (const Order order : kOrders) {
                    const auto o = static_cast<std::size_t>(order);
                    print_round_trips(order_name(order), percentiles(samples[0].by_order[o]),
                                      percentiles(samples[1].by_order[o]),
                                      percentiles(samples[2].by_order[o]));
                    // Where in a block the time goes: its first round trips against the rest.
                    out.print("  p50 of the first %d of a block / the rest:", kBlockHead);
                    const char* names[] = {"core", "fair", "fair with records"};
                    for (std::size_t i = 0; i < samples.size(); ++i) {
                        out.print(" %s %.1f / %.1f us;", names[i],
                                  percentiles(samples[i].head_by_order[o]).p50_us,
                                  percentiles(samples[i].rest_by_order[o]).p50_us);
                    }
                    out.print("\n");
                }
                const Percentiles core = percentiles(samples[0].all());
                print_round_trips("both orders", core, percentiles(samples[1].all()),
                                  percentiles(samples[2].all()));
                out.print(
                    "  bare echo p50 %.1f us p99 %.1f us; core vs bare: p50 %.2fx p99 %.2fx\n",
                    bare.p50_us, bare.p99_us, core.p50_us / bare.p50_us, core.p99_us / bare.p99_us);
            }
            if (wanted("sparse")) {
                const auto cpu =
                    sparse_cpu({core_path(), fair_path(fair)}, {core_threads, fair_threads});
                for (const Order order : kOrders) {
                    const auto& [core, fair_cpu] = cpu[static_cast<std::size_t>(order)];
                    out.print(
                        "CPU per round trip at 200 round trips/s, %s: client threads and caller: "
                        "core %.1f us, fair %.1f us, ratio %.2fx (target <= 2x); whole process "
                        "(stand-ins included): core %.1f us, fair %.1f us, ratio %.2fx\n",
                        order_name(order), core.client_us_per_round_trip(),
                        fair_cpu.client_us_per_round_trip(),
                        core.client_us_per_round_trip() / fair_cpu.client_us_per_round_trip(),
                        core.process_us_per_round_trip(), fair_cpu.process_us_per_round_trip(),
                        core.process_us_per_round_trip() / fair_cpu.process_us_per_round_trip());
                }
                const auto both = [&](std::size_t path) {
                    SparseCpu sum;
                    for (const auto& by_path : cpu) {
                        sum.client_threads_ms += by_path[path].client_threads_ms;
                        sum.caller_ms += by_path[path].caller_ms;
                        sum.process_ms += by_path[path].process_ms;
                        sum.round_trips += by_path[path].round_trips;
                    }
                    return sum;
                };
                const SparseCpu core = both(0);
                const SparseCpu fair_cpu = both(1);
                out.print(
                    "CPU per round trip at 200 round trips/s, both orders: client threads and "
                    "caller: core %.1f us (its %zu threads %.1f, caller %.1f), fair %.1f us (its "
                    "%zu thread(s) %.1f, caller %.1f), ratio %.2fx (target <= 2x)\n",
                    core.client_us_per_round_trip(), core_threads.size(),
                    core.client_threads_ms * 1e3 / core.round_trips,
                    core.caller_ms * 1e3 / core.round_trips, fair_cpu.client_us_per_round_trip(),
                    fair_threads.size(), fair_cpu.client_threads_ms * 1e3 / fair_cpu.round_trips,
                    fair_cpu.caller_ms * 1e3 / fair_cpu.round_trips,
                    core.client_us_per_round_trip() / fair_cpu.client_us_per_round_trip());
            }
        }
        quit(echo);
    }

    if (wanted("throughput")) {
        DesktopAppStandin::Options sink_options;
        sink_options.record_traffic = false;
        auto sink = connect_standin(range.first, sink_options);
        std::array<std::array<double, 2>, 2> rates{};
        {
            const DesktopAppStandin fair_sink(fair_ports.first, sink_options);
            FairClient fair(fair_ports.first, &count_fair_event);
            rates = texts_per_second({core_path(), fair_path(fair)}, {sink.get(), &fair_sink});
        }
        const double bare = bare_texts_per_second(bare_ports.last);
        for (const Order order : kOrders) {
            const auto& [core, fair_tps] = rates[static_cast<std::size_t>(order)];
            out.print(
                "throughput, %s: core %.0f texts/s; fair %.0f texts/s; core vs fair %.2fx "
                "(target >= 0.8x)\n",
                order_name(order), core, fair_tps, core / fair_tps);
        }
        // Both orders sent the same number of texts: the rate over both is the harmonic mean.
        const auto over_both = [&](std::size_t path) {
            return 2 / (1 / rates[0][path] + 1 / rates[1][path]);
        };
        const double core = over_both(0);
        const double fair_tps = over_both(1);
        out.print(
            "throughput, both orders: core %.0f texts/s; fair %.0f texts/s; bare %.0f texts/s; "
            "core vs fair %.2fx (target >= 0.8x), core vs bare %.2fx\n",
            core, fair_tps, bare, core / fair_tps, core / bare);
        quit(sink);
    }
    return 0;
}
