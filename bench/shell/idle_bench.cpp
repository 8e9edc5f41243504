// The program connected and idle: the desktop-app stand-in answers its login question as
// signed in, then nothing happens for 10 s. Figures: CPU ticks used over those 10 s (target at
// most 2, that is 0 %) and resident memory (target at most 60 MB).

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "shell_bench_support.hpp"

namespace {

long residentKiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace

int main() {
    using namespace std::chrono_literals;
    qv_bench::ProgramBench bench;
    if (!bench.start()) {
        return 1;
    }
    auto program = qv_bench::startSignedIn(bench, QV_APP_EXECUTABLE, QV_STANDIN_TOOL);
    if (!program) {
        return 1;
    }
    auto& app = program->app;
    const long before = qv_bench::cpuTicks(app->pid());
    std::this_thread::sleep_for(10s);
    const long ticks = qv_bench::cpuTicks(app->pid()) - before;
    const long rss = residentKiB(app->pid());
    const double percent = 100.0 * static_cast<double>(ticks) / (10.0 * sysconf(_SC_CLK_TCK));
    std::printf(
        "connected and idle for 10 s: %ld CPU ticks (%.2f %%, target <= 2 ticks), RSS %.1f MB "
        "(target <= 60 MB)\n",
        ticks, percent, rss / 1024.0);
    app->stop();
    program->standin->writeLine("quit");
    return ticks <= 2 && rss <= 60 * 1024 ? 0 : 2;
}
