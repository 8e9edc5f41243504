#pragma once
// What the two program benchmarks share: a display with jwm's tray, temporary HOME and XDG
// folders, and the program started as a user would start it.

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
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

  private:
    fs::path root_;
    std::unique_ptr<qv_test::XServer> server_;
    std::unique_ptr<qv_test::XProbe> probe_;
};

inline double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace qv_bench
