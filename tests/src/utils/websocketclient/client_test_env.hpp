#pragma once
// Start-up for the client test executables: one start-up per process, with a short port range
// of free loopback ports and short waits, so scenarios run in sequence against stand-ins.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "quillmar_vantic.h"
#include "support/core_log.hpp"
#include "support/eventually.hpp"
#include "support/loopback_ports.hpp"
#include "utils/websocketclient/utility_client_config.hpp"

namespace qv_test {

inline constexpr int kPortsInRange = 8;
inline constexpr std::chrono::milliseconds kPerPortTimeout{200};
inline constexpr std::chrono::milliseconds kRetryWait{150};

// The ports the client scans in this process.
inline PortBlock& client_ports() {
    static PortBlock block{};
    return block;
}

inline void start_core_with_short_timings() {
    client_ports() = free_port_block(kPortsInRange);
    auto& config = vantic::internal::utility_client_config();
    config.first_port = client_ports().first;
    config.last_port = client_ports().last;
    config.per_port_timeout = kPerPortTimeout;
    config.retry_wait = kRetryWait;
    char* answer = quillmar_vantic_init();
    ASSERT_STREQ(answer, R"({"success":true,"error":null,"details":null})");
    quillmar_vantic_free_cstring(answer);
}

}  // namespace qv_test
