// The program connected and idle: the desktop-app stand-in answers its login question as
// signed in, then nothing happens for 10 s. Figures: CPU ticks used over those 10 s (target at
// most 2, that is 0 %) and resident memory (target at most 60 MB).

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "shell_bench_support.hpp"

namespace {

// utime + stime of the process, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::stol(field);
        } else if (index == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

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
    auto standin = qv_test::ChildProcess::start({QV_STANDIN_TOOL, "--port", "10001"});
    if (!standin || !standin->waitForLine("listening 10001", 10s)) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    auto app = qv_test::ChildProcess::start({QV_APP_EXECUTABLE}, bench.freshEnvironment(0));
    const auto asked = standin->waitForLine(
        [](const std::string& l) { return l.find("\"maclogindonerequest\"") != std::string::npos; },
        30s);
    if (!app || !asked) {
        std::fprintf(stderr, "the program did not ask for the desktop login\n");
        return 1;
    }
    standin->writeLine(
        R"(send {"type":"macauthappdata","data":{"isauth":true,"pass":"bench-pass","mobileno":"5550100","maxauthtime":5}})");
    // Signed in, it asks for its initial data; let that and its log records settle.
    if (!standin->waitForLine(
            [](const std::string& l) { return l.find("\"getpersonalinfo\"") != std::string::npos; },
            10s)) {
        std::fprintf(stderr, "the program did not take the signed-in answer\n");
        return 1;
    }
    std::this_thread::sleep_for(3s);
    const long before = cpuTicks(app->pid());
    std::this_thread::sleep_for(10s);
    const long ticks = cpuTicks(app->pid()) - before;
    const long rss = residentKiB(app->pid());
    const double percent = 100.0 * static_cast<double>(ticks) / (10.0 * sysconf(_SC_CLK_TCK));
    std::printf(
        "connected and idle for 10 s: %ld CPU ticks (%.2f %%, target <= 2 ticks), RSS %.1f MB "
        "(target <= 60 MB)\n",
        ticks, percent, rss / 1024.0);
    app->stop();
    standin->writeLine("quit");
    return ticks <= 2 && rss <= 60 * 1024 ? 0 : 2;
}
