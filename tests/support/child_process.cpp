/*
 * Runs a helper program with pipes on its standard streams, while a background reader thread
 * splits the program's stdout and stderr into lines. The Shared block's mutex guards both line
 * lists and the ended flag. Its condition variable is signalled after every chunk read and once
 * more when reading stops, and the wait methods sleep on it. The wait status is cached after the
 * first successful waitpid, so the child is reaped only once.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <thread>

extern char** environ;

namespace qv_test {

using Clock = std::chrono::steady_clock;

struct ChildProcess::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> out;
    std::vector<std::string> err;
    bool ended = false;
    std::thread reader;
};

namespace {

// Drops each inherited entry whose "NAME=" prefix also starts an entry of extra, then appends
// extra. Example: inherited PATH=/bin with extra {"PATH=/opt"} leaves only PATH=/opt, at the end.
// Entries without '=' are always kept.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        bool replaced = false;
        for (const auto& item : extra) {
            if (eq != std::string::npos && item.compare(0, eq + 1, entry, 0, eq + 1) == 0) {
                replaced = true;
            }
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers refer into the strings' own buffers, so the strings must outlive the exec. The
// final nullptr ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& environment) {
    if (argv.empty()) {
        return nullptr;
    }
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return nullptr;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env = mergedEnvironment(environment);
    auto cArgs = pointers(args);
    auto cEnv = pointers(env);
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 gives descriptors 0, 1 and 2 without close-on-exec, so they survive the exec while
        // the O_CLOEXEC pipe descriptors do not.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const long max = sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) {
            close(fd);
        }
        // Returning from execvpe means it failed, and the parent then sees exit status 127.
        execvpe(cArgs[0], cArgs.data(), cEnv.data());
        _exit(127);
    }
    // The parent must drop the child's ends, or the reader would never see end of file after the
    // child exits. This runs before the pid check, so a failed fork closes them too.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, in[1], out[0], err[0]));
}

ChildProcess::ChildProcess(pid_t pid, int input, int output, int error)
    : pid_(pid),
      input_(input),
      output_(output),
      error_(error),
      shared_(std::make_shared<Shared>()) {
    signal(SIGPIPE, SIG_IGN);  // a child that went away must not end the test
    // The thread captures this, so the destructor must join it before any member goes away.
    shared_->reader = std::thread([this] { readerLoop(); });
}

// Stopping the child and closing stdin let the pipes end. The join then waits for the reader to
// reach end of file on both pipes, and only after that are the read ends closed, so the reader
// never polls a closed descriptor.
ChildProcess::~ChildProcess() {
    stop();
    closeInput();
    if (shared_->reader.joinable()) {
        shared_->reader.join();
    }
    close(output_);
    close(error_);
}

// Appends complete lines and keeps the text after the last line feed in partial. Example: chunks
// "ab\nc" then "d\n" give the lines "ab" and "cd". A false result, on end of file or a read error,
// stops polling of this pipe; EINTR returns true so the pipe is polled again.
bool ChildProcess::pump(int fd, std::string& partial, std::vector<std::string>& lines) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
        return true;
    }
    if (n <= 0) {
        return false;
    }
    std::lock_guard lock(shared_->mutex);
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n') {
            lines.push_back(std::move(partial));
            partial.clear();
        } else {
            partial.push_back(buffer[i]);
        }
    }
    shared_->changed.notify_all();
    return true;
}

// Reads both pipes until the child closes them (it exits, or its children do).
void ChildProcess::readerLoop() {
    std::string outPartial, errPartial;
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        // poll ignores an entry with a negative descriptor, so a pipe already at end of file stops
        // being watched while the other is still read.
        pollfd fds[2] = {{outOpen ? output_ : -1, POLLIN, 0}, {errOpen ? error_ : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents != 0) {
            outOpen = pump(output_, outPartial, shared_->out);
        }
        if (fds[1].revents != 0) {
            errOpen = pump(error_, errPartial, shared_->err);
        }
    }
    std::lock_guard lock(shared_->mutex);
    // Text left without a final line feed still becomes a last line.
    if (!outPartial.empty()) {
        shared_->out.push_back(outPartial);
    }
    if (!errPartial.empty()) {
        shared_->err.push_back(errPartial);
    }
    shared_->ended = true;
    shared_->changed.notify_all();
}

std::vector<std::string> ChildProcess::outputLines() {
    std::lock_guard lock(shared_->mutex);
    return shared_->out;
}

std::vector<std::string> ChildProcess::errorLines() {
    std::lock_guard lock(shared_->mutex);
    return shared_->err;
}

// Checks from the first line, so a line that arrived before the call matches at once. checked
// persists between wakes, so each line is tested only once. Returns nothing on timeout, or when
// the reader has ended without a match.
std::optional<std::string> ChildProcess::waitForLine(
    const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    std::size_t checked = 0;
    std::optional<std::string> found;
    shared_->changed.wait_for(lock, timeout, [&] {
        for (; checked < shared_->out.size(); ++checked) {
            if (match(shared_->out[checked])) {
                found = shared_->out[checked];
                return true;
            }
        }
        return shared_->ended;
    });
    return found;
}

std::optional<std::string> ChildProcess::waitForLine(const std::string& exact,
                                                     std::chrono::milliseconds timeout) {
    return waitForLine([&](const std::string& line) { return line == exact; }, timeout);
}

// This wait ignores ended, so text that never comes costs the whole timeout even after the child
// has exited.
bool ChildProcess::waitForErrorText(const std::string& part, std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [&] {
        for (const auto& line : shared_->err) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    });
}

// Loops over partial writes. Returns false after closeInput, or when a write fails, for example
// after the child closed its stdin.
bool ChildProcess::writeLine(const std::string& line) {
    if (input_ < 0) {
        return false;
    }
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(input_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::closeInput() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

// Polls waitpid without blocking every 5 ms, so a zero timeout checks once. The raw wait status is
// cached because the pid cannot be waited for again, and later calls return it directly.
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (status_) {
        return status_;
    }
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            // The reader may not have drained what the child wrote just before it ended; give it
            // a moment to reach the end of the pipes (a grandchild may hold them open longer).
            std::unique_lock lock(shared_->mutex);
            shared_->changed.wait_for(lock, std::chrono::seconds(2),
                                      [&] { return shared_->ended; });
            return status_;
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// After SIGTERM, the grace period is spent in waitForExit. If the child still runs, SIGKILL is
// followed by a blocking waitpid, and -1 means that wait failed.
int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (status_) {
        return *status_;
    }
    kill(pid_, SIGTERM);
    if (auto status = waitForExit(grace)) {
        return *status;
    }
    kill(pid_, SIGKILL);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) {
        status_ = status;
        return status;
    }
    return -1;
}

}  // namespace qv_test
