#pragma once
// The log store of a program run in ProgramFolders, read the way a person would inspect it:
// every stored line, oldest first.

#include <chrono>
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

}  // namespace qv_test
