#pragma once
// What the two program benchmarks share: a display with jwm's tray, temporary HOME and XDG
// folders, and the program started as a user would start it.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/private_network.hpp"
#include "support/x_probe.hpp"
#include "support/x_server.hpp"

namespace qv_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline const std::string kWindowClass = "quillmar_viroduda_duvedi";

// utime + stime of the process, in clock ticks.
inline long cpuTicks(pid_t pid) {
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

class ProgramBench {
  public:
    // False, with a line on stderr, when the display or its tray cannot be had.
    bool start() {
        std::string error;
        if (!qv_test::enterPrivateNetwork(&error)) {
            std::fprintf(stderr, "note: sharing the host's loopback (%s)\n", error.c_str());
        }
        char pattern[] = "/tmp/qv-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return false;
        }
        root_ = pattern;
        server_ = qv_test::XServer::start({}, &error);
        if (!server_ || !server_->startWindowManager()) {
            std::fprintf(stderr, "no display with a tray: %s\n", error.c_str());
            return false;
        }
        probe_ = qv_test::XProbe::open(server_->display());
        return probe_ != nullptr;
    }

    ~ProgramBench() {
        probe_.reset();
        server_.reset();
        std::error_code ignored;
        if (!root_.empty()) {
            fs::remove_all(root_, ignored);
        }
    }

    // A fresh set of HOME and XDG folders for the next launch.
    std::vector<std::string> freshEnvironment(int run) {
        const fs::path base = root_ / ("run" + std::to_string(run));
        for (const char* sub : {"home", "runtime", "data", "config", "cache"}) {
            fs::create_directories(base / sub);
        }
        chmod((base / "runtime").c_str(), 0700);
        return {"DISPLAY=" + server_->display(),
                "HOME=" + (base / "home").string(),
                "XDG_RUNTIME_DIR=" + (base / "runtime").string(),
                "XDG_DATA_HOME=" + (base / "data").string(),
                "XDG_CONFIG_HOME=" + (base / "config").string(),
                "XDG_CACHE_HOME=" + (base / "cache").string(),
                "QT_QPA_PLATFORM=xcb",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
    }

    bool trayIconShown() { return !probe_->trayIcons(kWindowClass).empty(); }
    qv_test::XProbe& probe() { return *probe_; }

  private:
    fs::path root_;
    std::unique_ptr<qv_test::XServer> server_;
    std::unique_ptr<qv_test::XProbe> probe_;
};

inline double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The stand-in on port 10001 and the program beside it, signed in.
struct SignedInProgram {
    std::unique_ptr<qv_test::ChildProcess> standin;
    std::unique_ptr<qv_test::ChildProcess> app;
};

// Starts both, answers the program's login question as signed in, waits until it has asked for
// its initial data and lets that and its log records settle for 3 s; nothing, with a line on
// stderr, when a step does not happen.
inline std::optional<SignedInProgram> startSignedIn(ProgramBench& bench, const std::string& app,
                                                    const std::string& standinTool) {
    using namespace std::chrono_literals;
    SignedInProgram program;
    program.standin = qv_test::ChildProcess::start({standinTool, "--port", "10001"});
    if (!program.standin || !program.standin->waitForLine("listening 10001", 10s)) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return std::nullopt;
    }
    program.app = qv_test::ChildProcess::start({app}, bench.freshEnvironment(0));
    const auto asked = program.standin->waitForLine(
        [](const std::string& l) { return l.find("\"maclogindonerequest\"") != std::string::npos; },
        30s);
    if (!program.app || !asked) {
        std::fprintf(stderr, "the program did not ask for the desktop login\n");
        return std::nullopt;
    }
    program.standin->writeLine(
        R"(send {"type":"macauthappdata","data":{"isauth":true,"pass":"bench-pass","mobileno":"5550100","maxauthtime":5}})");
    if (!program.standin->waitForLine(
            [](const std::string& l) { return l.find("\"getpersonalinfo\"") != std::string::npos; },
            10s)) {
        std::fprintf(stderr, "the program did not take the signed-in answer\n");
        return std::nullopt;
    }
    std::this_thread::sleep_for(3s);
    return program;
}

}  // namespace qv_bench
