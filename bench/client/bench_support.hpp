#pragma once
// Shared pieces of the client benchmarks: the application's callback, figures, a bare client.

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_app_standin.hpp"

namespace qv_bench {

using Clock = std::chrono::steady_clock;

// The application's utility-event callback: counts what arrives, cheaply.
struct EventCounts {
    std::atomic<std::uint64_t> events{0};
    std::atomic<std::uint64_t> connected{0};
    std::atomic<std::uint64_t> disconnected{0};
};
inline EventCounts& event_counts() {
    static auto* counts = new EventCounts;  // immortal: the core may call back during exit
    return *counts;
}
inline bool count_event(const char* text) {
    const std::string_view event(text);
    auto& counts = event_counts();
    if (event == R"({"data":{"connected":true},"type":"connection"})") {
        counts.connected.fetch_add(1);
    } else if (event == R"({"data":{"connected":false},"type":"connection"})") {
        counts.disconnected.fetch_add(1);
    }
    counts.events.fetch_add(1, std::memory_order_release);
    counts.events.notify_all();
    return true;
}

// Spins until `counter` exceeds `value`; false after `timeout`.
inline bool spin_until_above(const std::atomic<std::uint64_t>& counter, std::uint64_t value,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + timeout;
    while (counter.load(std::memory_order_acquire) <= value) {
        if (Clock::now() > deadline) {
            return false;
        }
    }
    return true;
}

struct Percentiles {
    double p50_us;
    double p99_us;
};
inline Percentiles percentiles(std::vector<double> samples_us) {
    std::sort(samples_us.begin(), samples_us.end());
    const auto at = [&](double q) {
        return samples_us[static_cast<std::size_t>(q * static_cast<double>(samples_us.size() - 1))];
    };
    return {at(0.50), at(0.99)};
}

// A figure in KiB of /proc/self/status, named with its colon ("VmRSS:", "VmHWM:"); -1 if absent.
inline long status_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::stol(line.substr(field.size()));
        }
    }
    return -1;
}
inline long rss_kib() {
    return status_kib("VmRSS:");
}

// CPU time and context switches of every thread of the process but the calling one (which only
// waits while they are measured), summed from /proc; threads that end in between are missed.
struct ThreadsUsage {
    double cpu_ms = 0;
    std::uint64_t wakeups = 0;      // voluntary switches: the thread slept and was woken
    std::uint64_t preemptions = 0;  // involuntary switches: another task took the CPU

    ThreadsUsage operator-(const ThreadsUsage& earlier) const {
        return {cpu_ms - earlier.cpu_ms, wakeups - earlier.wakeups,
                preemptions - earlier.preemptions};
    }
};
// Time a thread of this process has spent on a CPU, from its folder in /proc/self/task; 0 once
// it has ended.
inline double thread_cpu_ms(const std::filesystem::path& task) {
    std::ifstream schedstat(task / "schedstat");
    std::uint64_t on_cpu_ns = 0;
    return schedstat >> on_cpu_ns ? static_cast<double>(on_cpu_ns) / 1e6 : 0.0;
}

inline pid_t current_thread_id() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The ids of the threads of this process now.
inline std::vector<pid_t> thread_ids() {
    std::vector<pid_t> ids;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        ids.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The threads in `after` that are not in `before` (both from thread_ids).
inline std::vector<pid_t> threads_started(const std::vector<pid_t>& before,
                                          const std::vector<pid_t>& after) {
    std::vector<pid_t> started;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(started));
    return started;
}

// CPU time of the given threads so far, summed.
inline double threads_cpu_ms(const std::vector<pid_t>& ids) {
    double total = 0;
    for (const pid_t id : ids) {
        total += thread_cpu_ms(std::filesystem::path("/proc/self/task") / std::to_string(id));
    }
    return total;
}

inline ThreadsUsage other_threads_usage() {
    const auto self = std::to_string(current_thread_id());
    ThreadsUsage usage;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (task.path().filename() == self) {
            continue;
        }
        usage.cpu_ms += thread_cpu_ms(task.path());
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            const auto count = [&] { return std::stoull(line.substr(line.find(':') + 1)); };
            if (line.starts_with("voluntary_ctxt_switches:")) {
                usage.wakeups += count();
            } else if (line.starts_with("nonvoluntary_ctxt_switches:")) {
                usage.preemptions += count();
            }
        }
    }
    return usage;
}

// CPU time of the whole process (every thread, the stand-in's too) so far.
inline double process_cpu_ms() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The core writes a console line per log record; figures go to the original standard output
// while the core's lines go to /dev/null.
class FigureOutput {
  public:
    FigureOutput() : figures_(fdopen(dup(STDOUT_FILENO), "w")) {
        std::fflush(stdout);
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), STDOUT_FILENO);
            std::fclose(null);
        }
    }
    ~FigureOutput() { std::fclose(figures_); }
    template <class... Args>
    void print(const char* format, Args... args) {
        std::fprintf(figures_, format, args...);
        std::fflush(figures_);
    }

  private:
    FILE* figures_;
};

// A plain synchronous WebSocket client, no JSON and no cipher.
class BareClient {
  public:
    explicit BareClient(std::uint16_t port) : ws_(io_) {
        using boost::asio::ip::tcp;
        ws_.next_layer().connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
        ws_.next_layer().set_option(tcp::no_delay(true));
        ws_.handshake("127.0.0.1:" + std::to_string(port), "/");
        ws_.text(true);
    }
    void send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }
    std::size_t receive() {
        buffer_.consume(buffer_.size());
        return ws_.read(buffer_);
    }

  private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    boost::beast::flat_buffer buffer_;
};

// Starts a stand-in and waits for the application to hear "connected".
inline std::unique_ptr<qv_test::DesktopAppStandin> connect_standin(
    std::uint16_t port, qv_test::DesktopAppStandin::Options options) {
    const auto before = event_counts().connected.load();
    auto standin = std::make_unique<qv_test::DesktopAppStandin>(port, std::move(options));
    if (!spin_until_above(event_counts().connected, before, std::chrono::seconds(30))) {
        std::fprintf(stderr, "no connected event\n");
        std::exit(1);
    }
    return standin;
}

// The desktop app quits; waits for the application to hear "disconnected".
inline void quit(std::unique_ptr<qv_test::DesktopAppStandin>& standin) {
    const auto before = event_counts().disconnected.load();
    standin.reset();
    spin_until_above(event_counts().disconnected, before);
}

}  // namespace qv_bench
