/*
 * Starts a private Xvfb and, on request, jwm, and stops both by pid. start() forks Xvfb with
 * -displayfd so the server picks a free display and writes its number back through a pipe, which
 * the parent reads with a 15-second limit before building the XServer. spawnProcess and
 * stopProcess serve both children: children get the merged environment and none of the test's
 * descriptors above stderr, and stopping escalates from SIGTERM to SIGKILL and reaps. jwm counts
 * as ready once a fresh connection sees an owner of the tray selection. The destructor stops jwm
 * before the server.
 */
#include "support/x_server.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace qv_test {
namespace {

using Clock = std::chrono::steady_clock;

// Closes every descriptor above stderr except `keep`, so children inherit no test sockets.
void closeInheritedDescriptors(int keep) {
    const long max = sysconf(_SC_OPEN_MAX);
    // When sysconf reports no limit (-1), 1024 is the upper bound instead.
    for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) {
        if (fd != keep)
            close(fd);
    }
}

// The pointers refer into `strings`, which must outlive the result and stay unchanged until exec;
// the trailing nullptr ends the argv or envp array.
std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Reads the display number Xvfb writes once it accepts connections.
bool readDisplayNumber(int fd, Clock::time_point deadline, std::string& number) {
    // Chunks accumulate in `number` across reads until a newline: "1", then "2\n" yields "12".
    // Time-out, EOF (Xvfb exited) or an empty line give false; bytes after the newline are
    // dropped.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        // An interrupted poll is retried with the remaining time recomputed from the deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[32];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n')
                return !number.empty();
            number.push_back(buffer[i]);
        }
    }
}

struct DisplayCloser {
    void operator()(Display* d) const {
        if (d != nullptr)
            XCloseDisplay(d);
    }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

bool trayOwned(const std::string& display) {
    DisplayHandle d(XOpenDisplay(display.c_str()));
    if (!d)
        return false;
    const Atom tray = XInternAtom(d.get(), "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(d.get(), tray) != None;
}

}  // namespace

pid_t spawnProcess(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment) {
    if (argv.empty())
        return -1;
    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    // An inherited entry is dropped when some `environment` entry shares its "NAME=" prefix, so
    // DISPLAY=:5 replaces an inherited DISPLAY=:0; extras without '=' replace nothing but are
    // still appended.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : environment) {
            const auto eq = extra.find('=');
            if (eq != std::string::npos && entry.compare(0, eq + 1, extra, 0, eq + 1) == 0) {
                replaced = true;
                break;
            }
        }
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    auto cArgs = cStrings(args);
    auto cEnv = cStrings(env);
    const pid_t pid = fork();
    // Exit code 127 marks a failed exec; a failed fork returns -1 to the caller.
    if (pid == 0) {
        closeInheritedDescriptors(-1);
        execvpe(cArgs[0], cArgs.data(), cEnv.data());
        _exit(127);
    }
    return pid;
}

int stopProcess(pid_t pid, std::chrono::milliseconds grace) {
    if (pid <= 0)
        return -1;
    int status = 0;
    // A process that already exited is reaped without being signalled.
    if (waitpid(pid, &status, WNOHANG) == pid)
        return status;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // After SIGKILL the wait blocks until the process is reaped.
    return waitpid(pid, &status, 0) == pid ? status : -1;
}

std::unique_ptr<XServer> XServer::start(Options options, std::string* error) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of any other child; only the Xvfb child makes its write end
    // inheritable again.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (error)
            *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    std::vector<std::string> args = {
        "Xvfb",
        "-displayfd",
        std::to_string(fds[1]),
        "-screen",
        "0",
        std::to_string(options.width) + "x" + std::to_string(options.height) + "x24",
        "-nolisten",
        "tcp",
        "-noreset"};
    args.insert(args.end(), options.extraArguments.begin(), options.extraArguments.end());
    auto cArgs = cStrings(args);
    const pid_t pid = fork();
    if (pid == 0) {
        // The write end must survive exec; everything else is closed.
        fcntl(fds[1], F_SETFD, 0);
        closeInheritedDescriptors(fds[1]);
        execvp(cArgs[0], cArgs.data());
        _exit(127);
    }
    // With the parent's write end closed, the read sees EOF once Xvfb exits without writing.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        if (error)
            *error = std::string("fork: ") + std::strerror(errno);
        return nullptr;
    }
    std::string number;
    const bool ok = readDisplayNumber(fds[0], Clock::now() + std::chrono::seconds(15), number);
    close(fds[0]);
    if (!ok) {
        stopProcess(pid);
        if (error)
            *error = "Xvfb reported no display (is the xvfb package installed?)";
        return nullptr;
    }
    // The number is prefixed for DISPLAY: "12" becomes ":12".
    return std::unique_ptr<XServer>(new XServer(pid, ":" + number));
}

XServer::XServer(pid_t serverPid, std::string display)
    : serverPid_(serverPid), display_(std::move(display)) {}

XServer::~XServer() {
    stopWindowManager();
    stopProcess(serverPid_);
}

bool XServer::startWindowManager(std::chrono::milliseconds timeout) {
    if (windowManagerPid_ > 0)
        return true;
    windowManagerPid_ = spawnProcess({"jwm"}, {"DISPLAY=" + display_});
    if (windowManagerPid_ <= 0)
        return false;
    const auto deadline = Clock::now() + timeout;
    // On time-out jwm keeps running and its pid is kept, so stopWindowManager or the destructor
    // still stops it.
    while (Clock::now() < deadline) {
        if (trayOwned(display_))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void XServer::stopWindowManager() {
    if (windowManagerPid_ > 0)
        stopProcess(windowManagerPid_);
    // Resetting the pid makes windowManagerRunning false and lets a later startWindowManager spawn
    // jwm again.
    windowManagerPid_ = -1;
}

bool XServer::systemTrayOwned() const {
    return trayOwned(display_);
}

}  // namespace qv_test
