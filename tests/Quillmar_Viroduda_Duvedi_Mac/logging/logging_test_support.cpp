/*
 * Supplies the logging tests with shared helpers. TemporaryFolder creates a unique directory and
 * removes it with all its contents when destroyed. StdoutCapture points file descriptor 1 at a
 * file inside its own temporary folder; stop restores the console once, and text stops first and
 * then returns what was captured. runCommand runs a command line through popen and keeps its
 * output and exit code; shellQuote builds the arguments, and sqlite3Shell calls it with the
 * sqlite3 command.
 */
#include "logging_test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillmar::testing {

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the six X characters in place, so the same buffer then holds the created
    // path.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-logging-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

StdoutCapture::StdoutCapture() : file_(folder_.path() / "stdout.txt") {
    // Flushing first sends text buffered earlier to the console rather than into the capture file.
    std::fflush(stdout);
    savedStdout_ = dup(STDOUT_FILENO);
    const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    // The descriptor can be closed because descriptor 1 now refers to the same file.
    close(fd);
}

StdoutCapture::~StdoutCapture() {
    // After stop, or after text, nothing is restored again and nothing is echoed.
    if (savedStdout_ < 0) {
        return;
    }
    stop();
    // Test failures reported while capturing would be lost otherwise.
    if (::testing::Test::HasFailure()) {
        const std::string captured = readFile(file_);
        std::fwrite(captured.data(), 1, captured.size(), stdout);
    }
}

void StdoutCapture::stop() {
    if (savedStdout_ < 0) {
        return;
    }
    // Flushing makes captured output reach the file before the console is restored.
    std::fflush(stdout);
    dup2(savedStdout_, STDOUT_FILENO);
    close(savedStdout_);
    savedStdout_ = -1;
}

std::string StdoutCapture::text() {
    stop();
    return readFile(file_);
}

// Wraps the text in single quotes and turns each quote into '\'' so the shell reads it literally,
// for example it's becomes 'it'\''s'.
std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    // A command ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string sqlite3Shell(const std::filesystem::path& database, std::string_view sql) {
    const CommandResult result =
        runCommand("sqlite3 " + shellQuote(database.string()) + " " + shellQuote(sql));
    EXPECT_EQ(result.exitCode, 0) << "sqlite3 failed on: " << sql;
    return result.output;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int countOccurrences(std::string_view text, std::string_view needle) {
    int count = 0;
    for (auto pos = text.find(needle); pos != std::string_view::npos;
         pos = text.find(needle, pos + needle.size())) {
        ++count;
    }
    return count;
}

}  // namespace quillmar::testing
