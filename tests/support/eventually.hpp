#pragma once
// Waiting for a state instead of sleeping a fixed time: a busy machine delays every step, so a
// test acts once what the action needs holds, and gives up only after a generous deadline.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace qv_test {

// Polls `condition` every 20 ms; false once `timeout` has passed without it holding.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The whole file as bytes; empty when it cannot be read (not there yet).
std::string fileContents(const std::filesystem::path& file);

// Waits until the file holds exactly `expected`; what it last held.
std::string waitForFileText(const std::filesystem::path& file, const std::string& expected,
                            std::chrono::milliseconds timeout);

}  // namespace qv_test
