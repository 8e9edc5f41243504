#pragma once
// Moves the calling process (and every process it starts afterwards) into a network namespace
// of its own with only a loopback interface, so that servers on fixed loopback ports (the
// desktop app's 10001-10999) cannot meet those of tests running side by side.

#include <string>

namespace qv_test {

// Call before any thread is started. False, with the reason, when the system does not allow
// it; the caller then shares the host's loopback.
bool enterPrivateNetwork(std::string* error = nullptr);

}  // namespace qv_test
