#pragma once
// A private X server for tests that need a real display: Xvfb on a display number it picks
// itself (-displayfd), optionally with jwm as window manager and system tray. Both are stopped
// by their pids when the object goes.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qv_test {

class XServer {
  public:
    struct Options {
        int width = 1280;
        int height = 800;
        std::vector<std::string> extraArguments;  // e.g. {"-extension", "XTEST"}
    };

    // Nullptr when Xvfb cannot be started or reports no display in time; `error` says why.
    static std::unique_ptr<XServer> start(Options options, std::string* error = nullptr);
    static std::unique_ptr<XServer> start() { return start(Options{}); }
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

    // Starts jwm on this display and waits until it manages the screen and its tray owns the
    // system tray selection. False on time-out.
    bool startWindowManager(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void stopWindowManager();
    bool windowManagerRunning() const { return windowManagerPid_ > 0; }

    // True once some client owns the system tray selection of screen 0.
    bool systemTrayOwned() const;

  private:
    XServer(pid_t serverPid, std::string display);

    pid_t serverPid_ = -1;
    pid_t windowManagerPid_ = -1;
    std::string display_;
};

// Starts `argv` with DISPLAY (and any `environment` entries "NAME=value") added to this process's
// environment; -1 on failure. The caller stops it with stopProcess().
pid_t spawnProcess(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment);
// SIGTERM, then SIGKILL after `grace`; reaps the process. Returns its wait status (or -1).
int stopProcess(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(2));

}  // namespace qv_test
