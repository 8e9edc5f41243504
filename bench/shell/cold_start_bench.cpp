// Cold start of the program: from the launch to its icon embedded in jwm's tray, over 10
// launches, each with fresh HOME and XDG folders (a new log store). Target: at most 1 s.

#include <algorithm>
#include <cstdio>

#include "shell_bench_support.hpp"

int main() {
    constexpr int kLaunches = 10;
    qv_bench::ProgramBench bench;
    if (!bench.start()) {
        return 1;
    }
    std::vector<double> times;
    for (int run = 0; run < kLaunches; ++run) {
        const auto environment = bench.freshEnvironment(run);
        const auto started = qv_bench::Clock::now();
        auto app = qv_test::ChildProcess::start({QV_APP_EXECUTABLE}, environment);
        if (!app) {
            return 1;
        }
        while (!bench.trayIconShown()) {
            if (qv_bench::Clock::now() - started > std::chrono::seconds(20)) {
                std::fprintf(stderr, "launch %d: no tray icon after 20 s\n", run);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        times.push_back(qv_bench::milliseconds(qv_bench::Clock::now() - started));
        app->stop();
        while (bench.trayIconShown()) {  // the next launch must find an empty tray
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::sort(times.begin(), times.end());
    const double median = (times[kLaunches / 2 - 1] + times[kLaunches / 2]) / 2;
    std::printf(
        "cold start to tray icon, %d launches: median %.1f ms, max %.1f ms (target <= 1000 ms)\n",
        kLaunches, median, times.back());
    return times.back() <= 1000.0 ? 0 : 2;
}
