#pragma once
// Which loopback ports have a listening TCP socket, asked of the kernel, so that a port scan
// connects only where a server can answer instead of collecting a refusal from every port.

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vantic {

struct ListeningSocket {
    boost::asio::ip::address address;
    std::uint16_t port = 0;
    // Whether an IPv6 socket refuses IPv4 peers; unknown where the source does not say.
    std::optional<bool> v6_only;
};

// The ports of a range that a connect to 127.0.0.1 may reach, ascending, each once; none when
// the kernel could not be asked.
using ListeningPortQuery = std::function<std::optional<std::vector<std::uint16_t>>(
    std::uint16_t first, std::uint16_t last)>;

// The kernel's socket diagnostics first, then /proc/net/tcp and tcp6.
std::optional<std::vector<std::uint16_t>> listening_loopback_ports(std::uint16_t first,
                                                                   std::uint16_t last);

namespace internal {

// The two sources on their own, for the tests.
std::optional<std::vector<std::uint16_t>> listening_ports_by_sock_diag(std::uint16_t first,
                                                                       std::uint16_t last);
std::optional<std::vector<std::uint16_t>> listening_ports_by_proc(std::uint16_t first,
                                                                  std::uint16_t last);

// The listening sockets of the text of /proc/net/tcp (`ipv6` false) or /proc/net/tcp6; lines
// that do not parse are skipped.
std::vector<ListeningSocket> parse_proc_net_tcp(std::string_view text, bool ipv6);

// True when a connect to 127.0.0.1 can reach `socket`: IPv4 on 127.0.0.1 or 0.0.0.0, IPv6 on
// the unspecified address unless it is IPv6-only, or on the mapped forms of those IPv4 ones.
bool reachable_from_ipv4_loopback(const ListeningSocket& socket);

// The ports of `sockets` within [first, last] that 127.0.0.1 can reach, ascending, each once.
std::vector<std::uint16_t> reachable_ports(const std::vector<ListeningSocket>& sockets,
                                           std::uint16_t first, std::uint16_t last);

}  // namespace internal
}  // namespace vantic
