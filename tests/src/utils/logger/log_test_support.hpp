#pragma once
// Helpers for the core logger tests: stable console text and access to the ring.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "utils/logger/log_buffer.hpp"

namespace vantic::test {

// Console colours depend on the terminal; the expected lines here are the plain ones.
struct PlainConsole {
    PlainConsole() { ::setenv("NO_COLOR", "1", 1); }
};

// Sends standard output to /dev/null while alive (for tests that write many records).
class DiscardStdout {
  public:
    DiscardStdout() : saved_(::dup(STDOUT_FILENO)) {
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDOUT_FILENO);
        ::close(null_fd);
    }
    ~DiscardStdout() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    DiscardStdout(const DiscardStdout&) = delete;
    DiscardStdout& operator=(const DiscardStdout&) = delete;

  private:
    int saved_;
};

inline std::vector<CoreLogRecord> records_with_message(std::string_view message) {
    std::vector<CoreLogRecord> found;
    for (auto& record : export_logs_snapshot()) {
        if (record.message == message) {
            found.push_back(std::move(record));
        }
    }
    return found;
}

inline std::vector<std::string> lines_containing(const std::string& text, std::string_view needle) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (line.find(needle) != std::string::npos) {
            lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    return lines;
}

// "YYYY-MM-DD HH:MM:SS.mmm"
inline constexpr std::string_view kLocalTimestampPattern =
    R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3})";

}  // namespace vantic::test
