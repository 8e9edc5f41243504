#include "utils/websocketclient/listening_ports.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace vantic {
namespace {

namespace ip = boost::asio::ip;

// A socket of the kernel's socket diagnostics, closed on every way out.
class SockDiagSocket {
  public:
    // SOCK_CLOEXEC closes the descriptor across exec. A failed socket() leaves fd_ negative: the
    // destructor skips it and callers check it through fd().
    SockDiagSocket() : fd_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
    ~SockDiagSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Copying is deleted so that two objects never close the same descriptor.
    SockDiagSocket(const SockDiagSocket&) = delete;
    SockDiagSocket& operator=(const SockDiagSocket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// idiag_src holds the local address in network byte order. For AF_INET only its first 4 bytes are
// used; any other family is read as all 16 bytes of IPv6.
ip::address address_of(const inet_diag_msg& message) {
    if (message.idiag_family == AF_INET) {
        ip::address_v4::bytes_type bytes{};
        std::memcpy(bytes.data(), message.id.idiag_src, bytes.size());
        return ip::address_v4(bytes);
    }
    ip::address_v6::bytes_type bytes{};
    std::memcpy(bytes.data(), message.id.idiag_src, bytes.size());
    return ip::address_v6(bytes);
}

// Scans the attributes that follow the fixed inet_diag_msg for INET_DIAG_SKV6ONLY. The result is
// nullopt for IPv4 sockets or when no such attribute is present.
std::optional<bool> v6_only_of(const nlmsghdr* header, const inet_diag_msg& message) {
    if (message.idiag_family != AF_INET6) {
        return std::nullopt;
    }
    // These are the bytes after the header and the fixed message. dump_listening has already
    // rejected messages shorter than that, so the count is never negative.
    int remaining = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
    for (auto* attribute = reinterpret_cast<const rtattr*>(&message + 1);
         RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
        if (attribute->rta_type == INET_DIAG_SKV6ONLY &&
            RTA_PAYLOAD(attribute) >= sizeof(std::uint8_t)) {
            // Any nonzero byte means the socket refuses IPv4 peers.
            return *static_cast<const std::uint8_t*>(RTA_DATA(attribute)) != 0;
        }
    }
    return std::nullopt;
}

// Every listening TCP socket of one address family; false when the kernel would not say.
bool dump_listening(const SockDiagSocket& socket, std::uint8_t family,
                    std::vector<ListeningSocket>& sockets) {
    // The request is a netlink header followed directly by inet_diag_req_v2, sent as one datagram.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // The family doubles as the sequence number. Replies carrying another sequence, such as
    // leftovers of the other family's dump on the same socket, are skipped.
    message.header.nlmsg_seq = family;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // idiag_states is a bitmask of TCP states; setting only the TCP_LISTEN bit limits the dump to
    // listeners.
    message.request.idiag_states = 1U << TCP_LISTEN;
    // A zeroed sockaddr_nl has nl_pid 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // A short send counts as failure, as does an error.
    if (::sendto(socket.fd(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
        return false;
    }
    // The kernel fills each reply while we read, so a read never waits on anything else.
    alignas(nlmsghdr) std::array<char, 32 * 1024> buffer;
    // A dump may span several datagrams, so reading continues until NLMSG_DONE arrives.
    for (;;) {
        // With MSG_TRUNC, recv returns the datagram's full length even when it exceeds the buffer.
        // A truncated reply is therefore caught below and fails the dump rather than being parsed
        // in part.
        const ssize_t length = ::recv(socket.fd(), buffer.data(), buffer.size(), MSG_TRUNC);
        // Zero, an error, or a time-out from the SO_RCVTIMEO guard all fail the dump.
        if (length <= 0 || static_cast<std::size_t>(length) > buffer.size()) {
            return false;
        }
        int remaining = static_cast<int>(length);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data());
             NLMSG_OK(header, remaining); header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_seq != family) {
                continue;
            }
            if (header->nlmsg_type == NLMSG_DONE) {
                return true;
            }
            // An error reply or a message too short for inet_diag_msg fails the whole family, and
            // the caller then falls back to /proc.
            if (header->nlmsg_type == NLMSG_ERROR ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                return false;
            }
            const auto& diag = *static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            // idiag_sport is in network byte order, hence ntohs.
            sockets.push_back(
                {address_of(diag), ntohs(diag.id.idiag_sport), v6_only_of(header, diag)});
        }
    }
}

// The whole file as text. The result is nullopt when the file cannot be opened or a read error
// sets badbit; an empty file gives an empty string.
std::optional<std::string> read_text(const char* path) {
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return std::move(text).str();
}

// One hexadecimal field of /proc/net/tcp; false unless all of it is hexadecimal.
template <class Number>
bool parse_hex(std::string_view field, Number& value) {
    // from_chars in base 16 rejects a sign, a "0x" prefix and an empty field. A value too large
    // for Number gives result_out_of_range, so a port field above FFFF fails. The end check
    // rejects trailing characters.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    return error == std::errc{} && end == field.data() + field.size();
}

// "0100007F:2711": the address as the kernel's 32-bit words in host order, then the port.
std::optional<ListeningSocket> parse_local_address(std::string_view field, bool ipv6) {
    // The field must be 8 or 32 hex digits, a colon, then exactly 4 port digits: 13 characters for
    // IPv4, 37 for IPv6.
    const std::size_t words = ipv6 ? 4 : 1;
    if (field.size() != words * 8 + 5 || field[words * 8] != ':') {
        return std::nullopt;
    }
    std::array<std::uint32_t, 4> raw{};
    for (std::size_t i = 0; i < words; ++i) {
        // The kernel printed each 32-bit word as the host's integer value. Copying the parsed
        // integers' bytes back therefore restores network order: on a little-endian host
        // 0x0100007F is stored as 7F 00 00 01, which is 127.0.0.1.
        if (!parse_hex(field.substr(i * 8, 8), raw[i])) {
            return std::nullopt;
        }
    }
    ListeningSocket socket;
    // The port is plain hexadecimal, so "2711" gives 10001.
    if (!parse_hex(field.substr(words * 8 + 1), socket.port)) {
        return std::nullopt;
    }
    if (ipv6) {
        ip::address_v6::bytes_type bytes{};
        std::memcpy(bytes.data(), raw.data(), bytes.size());
        socket.address = ip::address_v6(bytes);
    } else {
        ip::address_v4::bytes_type bytes{};
        std::memcpy(bytes.data(), raw.data(), bytes.size());
        socket.address = ip::address_v4(bytes);
    }
    return socket;
}

bool reaches_ipv4_loopback(const ip::address_v4& address) {
    return address == ip::address_v4::loopback() || address.is_unspecified();
}

}  // namespace

namespace internal {

std::vector<ListeningSocket> parse_proc_net_tcp(std::string_view text, bool ipv6) {
    // The state column prints TCP_LISTEN (10) as hexadecimal.
    constexpr std::string_view kListenState = "0A";
    std::vector<ListeningSocket> sockets;
    while (!text.empty()) {
        // A last line without a newline ends at the text's end, because find returns npos.
        const std::size_t line_end = std::min(text.find('\n'), text.size());
        std::istringstream line{std::string(text.substr(0, line_end))};
        // The min keeps remove_prefix from passing the end on that last line.
        text.remove_prefix(std::min(line_end + 1, text.size()));
        std::string slot, local, remote, state;
        // The columns are the slot ("0:"), the local address, the remote address, then the state.
        if (!(line >> slot >> local >> remote >> state) || state != kListenState) {
            continue;  // the heading, a connection, or a line cut short
        }
        if (auto socket = parse_local_address(local, ipv6)) {
            sockets.push_back(*socket);
        }
    }
    return sockets;
}

bool reachable_from_ipv4_loopback(const ListeningSocket& socket) {
    if (socket.address.is_v4()) {
        return reaches_ipv4_loopback(socket.address.to_v4());
    }
    const ip::address_v6 address = socket.address.to_v6();
    // A socket on "::" accepts IPv4 peers unless it is IPv6-only.
    if (address.is_unspecified()) {
        // Unknown counts as reachable: the connect decides.
        return !socket.v6_only.value_or(false);
    }
    return address.is_v4_mapped() &&
           reaches_ipv4_loopback(ip::make_address_v4(ip::v4_mapped, address));
}

// The range is inclusive, and first greater than last yields nothing.
std::vector<std::uint16_t> reachable_ports(const std::vector<ListeningSocket>& sockets,
                                           std::uint16_t first, std::uint16_t last) {
    std::vector<std::uint16_t> ports;
    for (const auto& socket : sockets) {
        if (socket.port >= first && socket.port <= last && reachable_from_ipv4_loopback(socket)) {
            ports.push_back(socket.port);
        }
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

// Returns nullopt when the socket cannot be opened or either dump fails; both dumps share the one
// socket. The setsockopt result is not checked.
std::optional<std::vector<std::uint16_t>> listening_ports_by_sock_diag(std::uint16_t first,
                                                                       std::uint16_t last) {
    const SockDiagSocket socket;
    if (socket.fd() < 0) {
        return std::nullopt;
    }
    // A guard only: the kernel answers a dump at once.
    const timeval guard{.tv_sec = 1, .tv_usec = 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    std::vector<ListeningSocket> sockets;
    if (!dump_listening(socket, AF_INET, sockets) || !dump_listening(socket, AF_INET6, sockets)) {
        return std::nullopt;
    }
    return reachable_ports(sockets, first, last);
}

// The IPv4 table is required; tcp6 is optional.
std::optional<std::vector<std::uint16_t>> listening_ports_by_proc(std::uint16_t first,
                                                                  std::uint16_t last) {
    const auto ipv4 = read_text("/proc/net/tcp");
    if (!ipv4) {
        return std::nullopt;
    }
    std::vector<ListeningSocket> sockets = parse_proc_net_tcp(*ipv4, false);
    // A kernel without IPv6 has no tcp6 table, and no IPv6 listeners either.
    if (const auto ipv6 = read_text("/proc/net/tcp6")) {
        const auto more = parse_proc_net_tcp(*ipv6, true);
        sockets.insert(sockets.end(), more.begin(), more.end());
    }
    return reachable_ports(sockets, first, last);
}

}  // namespace internal

std::optional<std::vector<std::uint16_t>> listening_loopback_ports(std::uint16_t first,
                                                                   std::uint16_t last) {
    // An empty list from netlink is a valid answer and does not fall back; /proc is read only when
    // netlink returns nullopt.
    if (auto ports = internal::listening_ports_by_sock_diag(first, last)) {
        return ports;
    }
    return internal::listening_ports_by_proc(first, last);
}

}  // namespace vantic
