// Memory over a long run: messages through the encrypted channel both ways and reconnects
// spread evenly among them, against the desktop-app stand-in. Prints the resident set size
// after warm-up and at checkpoints, with what the heap holds in use and keeps free, so that a
// rise can be told apart from the allocator keeping freed memory. The stand-in runs in a child
// process, so the figures are the client's alone. The wait before a rescan is shortened so that
// the reconnects take seconds, not minutes.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "client/bench_support.hpp"
#include "quillmar_vantic.h"
#include "support/desktop_app_standin.hpp"
#include "support/loopback_ports.hpp"
#include "utils/logger/log_msg.hpp"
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

// The stand-in in a child process forked before the core starts any thread. Commands go down a
// pipe, one byte each: 'd' drops the connection; the end of the pipe ends the stand-in.
class StandinProcess {
  public:
    StandinProcess(std::uint16_t port, const DesktopAppStandin::Options& options) {
        int fds[2];
        if (::pipe(fds) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (pid_ == 0) {
            ::close(fds[1]);
            {
                DesktopAppStandin standin(port, options);
                char command = 0;
                while (::read(fds[0], &command, 1) == 1) {
                    if (command == 'd') {
                        standin.drop();
                    }
                }
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        commands_ = fds[1];
    }
    ~StandinProcess() { stop(); }
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    void drop() {
        const char command = 'd';
        if (::write(commands_, &command, 1) != 1) {
            std::perror("stand-in command");
            std::exit(1);
        }
    }
    void stop() {
        if (commands_ >= 0) {
            ::close(commands_);
            commands_ = -1;
            ::waitpid(pid_, nullptr, 0);
        }
    }

  private:
    pid_t pid_ = -1;
    int commands_ = -1;
};

std::size_t entries_in(const char* folder) {
    std::error_code ec;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++count;
    }
    return count;
}

// One line of figures: the resident set, the heap's bytes in use and kept free (all arenas),
// memory mapped by malloc for large blocks, threads and open descriptors.
void print_checkpoint(FigureOutput& out, const char* label, long messages, long reconnects) {
    const struct mallinfo2 heap = mallinfo2();
    out.print(
        "%-8s messages %8ld reconnects %5ld: RSS %6ld KiB, heap in use %6zu KiB, free %6zu "
        "KiB, mmapped %5zu KiB, threads %zu, fds %zu\n",
        label, messages, reconnects, rss_kib(), heap.uordblks / 1024, heap.fordblks / 1024,
        heap.hblkhd / 1024, entries_in("/proc/self/task"), entries_in("/proc/self/fd"));
}

void wait_for_connected(std::uint64_t connected_before) {
    if (!spin_until_above(event_counts().connected, connected_before, std::chrono::seconds(30))) {
        std::fprintf(stderr, "no connected event\n");
        std::exit(1);
    }
}

// Sends `messages` texts (the stand-in echoes each), dropping the connection `reconnects`
// times along the way and waiting for the client to come back each time. `after_round` is told
// the texts sent and reconnects made so far after each round.
void run(StandinProcess& standin, int messages, int reconnects,
         const std::function<void(int sent, int reconnects)>& after_round = {}) {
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
            // The round's log records are written before the connection goes, as when a desktop
            // app quits while the channel is idle: what the client frees at the connection's end
            // then does not depend on how many records happened to be in flight.
            vantic::internal::wait_for_pending_log_records();
            const auto connected_before = event_counts().connected.load();
            standin.drop();
            wait_for_connected(connected_before);
        }
        if (after_round) {
            after_round(sent, round < reconnects ? round + 1 : reconnects);
        }
    }
}

}  // namespace

// Optional arguments: the number of messages and of reconnects of the measured run, and how
// many messages apart its checkpoints are (none when absent or 0).
//   client_soak_bench 2000000 1000 50000
int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : kMessages;
    const int reconnects = argc > 2 ? std::atoi(argv[2]) : kReconnects;
    const int checkpoint_every = argc > 3 ? std::atoi(argv[3]) : 0;
    FigureOutput out;
    const qv_test::PortBlock range = qv_test::free_port_block(4);

    DesktopAppStandin::Options options;
    options.echo_plaintexts = true;
    options.record_traffic = false;
    const auto connected_before = event_counts().connected.load();
    StandinProcess standin(range.first, options);

    auto& config = vantic::internal::utility_client_config();
    config.first_port = range.first;
    config.last_port = range.last;
    config.retry_wait = std::chrono::milliseconds(20);
    char* answer = quillmar_vantic_init();
    quillmar_vantic_free_cstring(answer);
    register_utility_event_callback(&count_event);
    const long rss_started = rss_kib();
    wait_for_connected(connected_before);

    run(standin, kWarmUpMessages, kWarmUpReconnects);
    const long rss_before = rss_kib();
    print_checkpoint(out, "warm-up", kWarmUpMessages, kWarmUpReconnects);
    const auto start = Clock::now();
    int next_checkpoint = checkpoint_every;
    run(standin, messages, reconnects, [&](int sent, int reconnects_so_far) {
        if (checkpoint_every > 0 && sent >= next_checkpoint) {
            print_checkpoint(out, "", sent, reconnects_so_far);
            next_checkpoint = (sent / checkpoint_every + 1) * checkpoint_every;
        }
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long rss_after = rss_kib();
    out.print(
        "RSS after start-up %ld KiB; after warm-up (%d messages, %d reconnects) %ld KiB; "
        "after %d messages and %d reconnects %ld KiB (%+ld KiB) in %.1f s\n",
        rss_started, kWarmUpMessages, kWarmUpReconnects, rss_before, messages, reconnects,
        rss_after, rss_after - rss_before, seconds);
    const auto disconnected_before = event_counts().disconnected.load();
    standin.stop();
    spin_until_above(event_counts().disconnected, disconnected_before);
    return 0;
}
