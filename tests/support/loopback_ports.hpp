#pragma once
// Picks a run of consecutive loopback ports that nothing listens on, so that test processes
// running side by side each scan a range of their own.

#include <cstdint>

namespace qv_test {

struct PortBlock {
    std::uint16_t first;
    std::uint16_t last;  // inclusive
    std::uint16_t at(int offset) const { return static_cast<std::uint16_t>(first + offset); }
};

// `count` ports below the kernel's ephemeral range, each bindable on 127.0.0.1 when checked.
PortBlock free_port_block(int count);

}  // namespace qv_test
