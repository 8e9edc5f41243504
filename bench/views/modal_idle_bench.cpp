// The program signed in with the biometric panel open and idle (its 0.1 s tick running, nothing
// changing) for 10 s, beside the same 10 s with no panel open. Figures: CPU ticks of each
// stretch and their difference, the panel's own cost.

#include <unistd.h>

#include <cstdio>

#include "shell/shell_bench_support.hpp"

namespace {

using namespace std::chrono_literals;

// CPU ticks the program uses while `seconds` pass.
long ticksOver(pid_t pid, std::chrono::seconds seconds) {
    const long before = qv_bench::cpuTicks(pid);
    std::this_thread::sleep_for(seconds);
    return qv_bench::cpuTicks(pid) - before;
}

std::optional<qv_test::ScreenRect> waitFor(
    const std::function<std::vector<qv_test::ScreenRect>()>& find) {
    for (int look = 0; look < 100; ++look) {
        if (auto found = find(); !found.empty()) {
            return found[0];
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

}  // namespace

int main() {
    qv_bench::ProgramBench bench;
    if (!bench.start()) {
        return 1;
    }
    auto program = qv_bench::startSignedIn(bench, QV_APP_EXECUTABLE, QV_STANDIN_TOOL);
    if (!program) {
        return 1;
    }
    auto& app = program->app;
    const long closed = ticksOver(app->pid(), 10s);

    qv_test::XProbe& probe = bench.probe();
    const std::string& windowClass = qv_bench::kWindowClass;
    const auto logo = waitFor([&] { return probe.sizedWindows(windowClass, 60, 60); });
    if (!logo) {
        std::fprintf(stderr, "no logo\n");
        return 1;
    }
    probe.click(logo->centerX(), logo->centerY(), 1);
    const auto strip = waitFor([&] { return probe.sizedWindows(windowClass, 252, 60); });
    if (!strip) {
        std::fprintf(stderr, "no strip\n");
        return 1;
    }
    std::this_thread::sleep_for(300ms);
    probe.click(strip->x + 12 + 24 + 3 * 60, strip->y + 30, 1);  // the fingerprint button
    if (!waitFor([&] { return probe.titledWindows(windowClass, "Biometric Auth"); })) {
        std::fprintf(stderr, "no biometric panel\n");
        return 1;
    }
    std::this_thread::sleep_for(2s);
    const long open = ticksOver(app->pid(), 10s);

    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf(
        "10 s signed in and idle: %ld CPU ticks with no panel (%.2f %%), %ld with the biometric "
        "panel open (%.2f %%); the open panel's share %ld ticks (%.2f %%)\n",
        closed, 100.0 * closed / (10.0 * tick), open, 100.0 * open / (10.0 * tick), open - closed,
        100.0 * (open - closed) / (10.0 * tick));
    app->stop();
    program->standin->writeLine("quit");
    return 0;
}
