#pragma once
// Helpers of the logging tests: temporary folders, captured standard output, and the external
// programs (the sqlite3 shell, python3) the tests use as independent peers.

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmar::testing {

// A new empty folder, removed with everything in it at the end of the scope.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Everything written to file descriptor 1 while it lives; text() ends the capture. A capture
// that ends without text() passes its output on when the test has failed, so failure messages
// printed meanwhile are not lost.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string text();

  private:
    void stop();
    TemporaryFolder folder_;
    std::filesystem::path file_;
    int savedStdout_ = -1;
};

// Quotes a text for /bin/sh.
std::string shellQuote(std::string_view text);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output
};

// Runs a /bin/sh command line and collects its standard output.
CommandResult runCommand(const std::string& commandLine);

// Runs SQL through the sqlite3 command-line shell; fails the test when the shell fails.
std::string sqlite3Shell(const std::filesystem::path& database, std::string_view sql);

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, std::string_view text);

// Occurrences of `needle` in `text`.
int countOccurrences(std::string_view text, std::string_view needle);

}  // namespace quillmar::testing
