#pragma once
// The log store of a program run in ProgramFolders, read the way a person would inspect it:
// every stored line, oldest first.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_e2e.hpp"

namespace qv_test {

struct StoredLogLine {
    std::string message;
    std::chrono::microseconds timestamp{0};  // since the Unix epoch
};

// Empty while the store does not exist yet.
std::vector<StoredLogLine> storedLogLines(const ProgramFolders& folders);
// Only the messages.
std::vector<std::string> storedLogMessages(const ProgramFolders& folders);

// Every file of the store that exists: the database and, while the program runs, its
// write-ahead log and shared-memory index. Rows written since the last checkpoint are only in
// the log, so a search for what must never be stored looks at all of them (and what must be
// stored is read through SQLite, which reads the log itself).
std::vector<std::filesystem::path> logStoreFiles(const ProgramFolders& folders);

}  // namespace qv_test
