// Memory over a long run: 100,000 messages through the encrypted channel both ways and 100
// reconnects, against the desktop-app stand-in. Prints the resident set size before and after.
// The wait before a rescan is shortened so that the reconnects take seconds, not minutes.

#include <cstdlib>
#include <string>
#include <thread>

#include "client/bench_support.hpp"
#include "quillmar_vantic.h"
#include "support/desktop_app_standin.hpp"
#include "support/loopback_ports.hpp"
#include "utils/websocketclient/utility_client_config.hpp"

namespace {

using namespace qv_bench;
using qv_test::DesktopAppStandin;

constexpr int kMessages = 100000;
constexpr int kReconnects = 100;
// Enough to fill the core's 20,000-record log ring, which is meant to stay full.
constexpr int kWarmUpMessages = 10000;
constexpr int kWarmUpReconnects = 10;
const std::string kMessage =
    R"({"type":"searchcredentials","data":{"query":"example.com","tabid":"1234","instance_id":"a1b2c3d4"}})";

// Sends `messages` texts (the stand-in echoes each), dropping the connection `reconnects`
// times along the way and waiting for the client to come back each time.
void run(DesktopAppStandin& standin, int messages, int reconnects) {
    const int per_reconnect = messages / (reconnects + 1);
    int sent = 0;
    for (int round = 0; round <= reconnects; ++round) {
        const int goal = round == reconnects ? messages : sent + per_reconnect;
        const auto events_at_start = event_counts().events.load();
        const int sent_at_start = sent;
        while (sent < goal) {
            if (utility_ws_send_message(kMessage.c_str())) {
                ++sent;
            } else {
                // Full queue: back off as an application would (each refusal is logged).
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        // Every echo has come back before the connection goes.
        if (!spin_until_above(event_counts().events, events_at_start + (goal - sent_at_start) - 1,
                              std::chrono::seconds(60))) {
            std::fprintf(stderr, "echoes missing\n");
            std::exit(1);
        }
        if (round < reconnects) {
            const auto connected_before = event_counts().connected.load();
            standin.drop();
            if (!spin_until_above(event_counts().connected, connected_before,
                                  std::chrono::seconds(30))) {
                std::fprintf(stderr, "no reconnect\n");
                std::exit(1);
            }
        }
    }
}

}  // namespace

// Optional arguments: the number of messages and of reconnects of the measured run.
int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : kMessages;
    const int reconnects = argc > 2 ? std::atoi(argv[2]) : kReconnects;
    FigureOutput out;
    const qv_test::PortBlock range = qv_test::free_port_block(4);
    auto& config = vantic::internal::utility_client_config();
    config.first_port = range.first;
    config.last_port = range.last;
    config.retry_wait = std::chrono::milliseconds(20);

    char* answer = quillmar_vantic_init();
    quillmar_vantic_free_cstring(answer);
    register_utility_event_callback(&count_event);
    const long rss_started = rss_kib();

    DesktopAppStandin::Options options;
    options.echo_plaintexts = true;
    options.record_traffic = false;
    auto standin = connect_standin(range.first, options);
    run(*standin, kWarmUpMessages, kWarmUpReconnects);
    const long rss_before = rss_kib();
    const auto start = Clock::now();
    run(*standin, messages, reconnects);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long rss_after = rss_kib();
    out.print(
        "RSS after start-up %ld KiB; after warm-up (%d messages, %d reconnects) %ld KiB; "
        "after %d messages and %d reconnects %ld KiB (%+ld KiB) in %.1f s\n",
        rss_started, kWarmUpMessages, kWarmUpReconnects, rss_before, messages, reconnects,
        rss_after, rss_after - rss_before, seconds);
    quit(standin);
    return 0;
}
