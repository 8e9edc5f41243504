#pragma once
// Port range and timing of the utility client. The product keeps the defaults; tests shorten
// them before start-up. Nothing here is reachable through the C interface.

#include <chrono>
#include <cstdint>

#include "utils/websocketclient/listening_ports.hpp"

namespace vantic::internal {

struct UtilityClientConfig {
    std::uint16_t first_port = 10001;
    std::uint16_t last_port = 10999;  // inclusive
    // Connect plus WebSocket upgrade, measured from the start of each port's attempt.
    std::chrono::milliseconds per_port_timeout{400};
    // After a failed scan or a lost connection; it never grows.
    std::chrono::milliseconds retry_wait{2000};
    // Asked before each scan which ports of the range listen; when it cannot say, the scan
    // tries every port.
    ListeningPortQuery listening_ports = listening_loopback_ports;
};

// Read once, when the client task starts: change it before start-up only.
UtilityClientConfig& utility_client_config();

}  // namespace vantic::internal
