#pragma once
// A helper program started by a test with pipes on its stdin, stdout and stderr: the test reads
// its lines as they come, writes commands to it, and stops it by its pid (SIGTERM, then SIGKILL).

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv_test {

class ChildProcess {
  public:
    // Starts `argv` with `environment` entries ("NAME=value") added to this process's; nullptr
    // when it cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& environment = {});
    ~ChildProcess();  // stops it when still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Every line read so far from stdout (or stderr), without line ends.
    std::vector<std::string> outputLines();
    std::vector<std::string> errorLines();
    // Waits until a stdout line satisfies `match`; returns it, or nothing on time-out or end.
    std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds timeout);
    std::optional<std::string> waitForLine(const std::string& exact,
                                           std::chrono::milliseconds timeout);
    // Waits until stderr holds a line containing `part`.
    bool waitForErrorText(const std::string& part, std::chrono::milliseconds timeout);

    // Writes `line` and a line feed to its stdin; false when it cannot.
    bool writeLine(const std::string& line);
    void closeInput();

    // Waits for the exit; the wait status, or nothing on time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL after `grace`; returns the wait status (or -1).
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

  private:
    ChildProcess(pid_t pid, int input, int output, int error);
    void readerLoop();
    bool pump(int fd, std::string& partial, std::vector<std::string>& lines);

    pid_t pid_;
    int input_;
    int output_;
    int error_;
    std::optional<int> status_;

    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace qv_test
