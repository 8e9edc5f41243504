/*
 * Polling helpers that wait for a condition or for a file's exact contents, sleeping 20 ms between
 * checks.
 */
#include "support/eventually.hpp"

#include <fstream>
#include <iterator>
#include <thread>

namespace qv_test {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The deadline is checked only after a failed check, so the condition runs at least once
        // even with a zero timeout.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string fileContents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string waitForFileText(const std::filesystem::path& file, const std::string& expected,
                            std::chrono::milliseconds timeout) {
    std::string last;
    // last keeps the final read, so a caller can show what the file held on time-out.
    eventually([&] { return (last = fileContents(file)) == expected; }, timeout);
    return last;
}

}  // namespace qv_test
