// The port scan asks the kernel which ports listen and connects only to those: the kernel's
// answer from both of its sources against real listeners, the /proc text parser, and the scan
// itself against servers that answer, servers that only accept, and a kernel that cannot say.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/desktop_app_standin.hpp"
#include "support/loopback_ports.hpp"
#include "support/private_network.hpp"
#include "utils/websocketclient/listening_ports.hpp"
#include "utils/websocketclient/port_scan.hpp"

namespace {

namespace asio = boost::asio;
using vantic::ListeningSocket;
using vantic::internal::UtilityClientConfig;
using Ports = std::vector<std::uint16_t>;

// Before any thread starts: the kernel's answers then hold only this process's listeners.
const bool kPrivateNetwork = [] {
    // Runs during static initialisation. If the private network cannot be entered, the tests go on
    // against the host's loopback and say why on stderr.
    std::string error;
    const bool entered = qv_test::enterPrivateNetwork(&error);
    if (!entered) {
        std::fprintf(stderr, "sharing the host's loopback: %s\n", error.c_str());
    }
    return entered;
}();

// A bare TCP socket on an address and port, listening when bound; closed when it goes.
class RawSocket {
  public:
    // SOCK_CLOEXEC keeps the descriptor out of child processes. A failed socket call leaves fd_
    // negative, which bind and the destructor both check.
    explicit RawSocket(int family) : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~RawSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    // False when the system does not offer the address (no IPv6, say).
    static bool listen_on(RawSocket& socket, const std::string& address, std::uint16_t port,
                          bool v6_only = false) {
        // Backlog of 4; listen runs only when bind succeeded.
        return socket.bind(address, port, v6_only) && ::listen(socket.fd_, 4) == 0;
    }
    bool bind(const std::string& address, std::uint16_t port, bool v6_only) {
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
        // IPV6_V6ONLY is set explicitly either way, so a :: listener takes IPv4 or not as its row
        // says, whatever the system default. IPv4 addresses skip the option.
        const int flag = v6_only ? 1 : 0;
        if (endpoint.address().is_v6() &&
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &flag, sizeof flag) != 0) {
            return false;
        }
        // endpoint.data() and size() give the sockaddr form and length that bind and connect take.
        return fd_ >= 0 && ::bind(fd_, endpoint.data(), endpoint.size()) == 0;
    }
    // Used for the client socket, to make an established connection whose own port lies in the
    // range.
    bool connect_to_loopback(std::uint16_t port) {
        const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
        return ::connect(fd_, endpoint.data(), endpoint.size()) == 0;
    }

  private:
    int fd_;
};

struct Listener {
    const char* what;
    std::string address;
    int offset;  // into the port block; the range asked about is offsets 1 to 8
    bool v6_only;
    bool by_sock_diag;  // expected in the answer of the socket diagnostics
    bool by_proc;       // expected in the answer of /proc, which cannot tell IPv6-only apart
};

TEST(ListeningPorts, BothSourcesNameTheListenersThat127001CanReachWithinTheRange) {
    // Ten ports: offsets 0 and 9 lie just outside the asked range 1 to 8 and test its bounds.
    const qv_test::PortBlock block = qv_test::free_port_block(10);
    const std::uint16_t first = block.at(1);
    const std::uint16_t last = block.at(8);
    const std::vector<Listener> listeners = {
        {"127.0.0.1 below the range", "127.0.0.1", 0, false, false, false},
        {"127.0.0.1", "127.0.0.1", 1, false, true, true},
        {"0.0.0.0", "0.0.0.0", 2, false, true, true},
        {":: taking IPv4 too", "::", 3, false, true, true},
        {":: IPv6 only", "::", 4, true, false, true},
        {"::ffff:127.0.0.1", "::ffff:127.0.0.1", 5, false, true, true},
        {"another loopback address", "127.0.0.2", 6, false, false, false},
        {"::1", "::1", 7, false, false, false},
        {"0.0.0.0 above the range", "0.0.0.0", 9, false, false, false},
    };
    std::vector<std::unique_ptr<RawSocket>> sockets;
    Ports by_sock_diag, by_proc;
    for (const auto& listener : listeners) {
        const auto family = asio::ip::make_address(listener.address).is_v6() ? AF_INET6 : AF_INET;
        sockets.push_back(std::make_unique<RawSocket>(family));
        const std::uint16_t port = block.at(listener.offset);
        // A listener the system cannot create adds no expected port, so the test still runs where
        // IPv6 is missing.
        if (!RawSocket::listen_on(*sockets.back(), listener.address, port, listener.v6_only)) {
            std::fprintf(stderr, "not listening on %s: unavailable here\n", listener.what);
            continue;  // nothing listens there, so nothing is expected
        }
        if (listener.by_sock_diag) {
            by_sock_diag.push_back(port);
        }
        if (listener.by_proc) {
            by_proc.push_back(port);
        }
    }
    // A connection whose own end sits on a port of the range is no listener.
    RawSocket client(AF_INET);
    // Binding to offset 8 and connecting to the listener at offset 1 makes an established socket
    // inside the range that neither source may report.
    ASSERT_TRUE(client.bind("127.0.0.1", block.at(8), false));
    ASSERT_TRUE(client.connect_to_loopback(block.at(1)));

    const auto proc = vantic::internal::listening_ports_by_proc(first, last);
    ASSERT_TRUE(proc.has_value());
    // The expected lists were filled in offset order, so the answers must also be ascending.
    EXPECT_EQ(*proc, by_proc);
    const auto sock_diag = vantic::internal::listening_ports_by_sock_diag(first, last);
    // A nullopt from the socket diagnostics means that source is unavailable here.
    if (!sock_diag) {
        // Some sandboxes refuse the netlink family; the product then reads /proc.
        EXPECT_EQ(vantic::listening_loopback_ports(first, last), proc);
        GTEST_SKIP() << "socket diagnostics unavailable here";
    }
    EXPECT_EQ(*sock_diag, by_sock_diag);
    // When both sources answer, listening_loopback_ports returns the socket diagnostics' answer.
    EXPECT_EQ(vantic::listening_loopback_ports(first, last), sock_diag);
}

// An IPv4 listening socket; the IPv6-only flag does not apply, hence nullopt.
ListeningSocket v4(const char* address, std::uint16_t port) {
    return {asio::ip::make_address(address), port, std::nullopt};
}

TEST(ListeningPorts, ProcTextGivesTheListenersAndTheReachableOnesInOrder) {
    if constexpr (std::endian::native != std::endian::little) {
        GTEST_SKIP() << "the samples are as a little-endian kernel writes them";
    }
    // Rows 0, 1, 3 and 6 are kept in file order, including row 6, which repeats row 1's port.
    // Dropped are row 2, which has a remote end and another state, row 4 with a non-hex digit, and
    // row 5, cut short after its addresses. The header and the missing final line break must be
    // tolerated.
    const std::string tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:2713 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4711 1 0000000000000000 100 0 0 10 0\n"
        "   1: 00000000:2711 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 "
        "       0 4712 1 0000000000000000 100 0 0 10 0\n"
        "   2: 0100007F:2712 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4713 1 0000000000000000 20 4 30 10 -1\n"
        "   3: 0200007F:2714 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4714 1 0000000000000000 100 0 0 10 0\n"
        "   4: 0100007G:2715 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4715 1 0000000000000000 100 0 0 10 0\n"
        "   5: 0100007F:2716 00000000:0000\n"
        "   6: 0100007F:2711 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4716 1 0000000000000000 100 0 0 10 0";  // no final line break
    // Rows 0 to 2 parse, and row 3, cut short, is dropped. These rows give no IPv6-only flag.
    const std::string tcp6 =
        "  sl  local_address                         remote_address                        st\n"
        "   0: 00000000000000000000000000000000:2717 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1000        0 4717 1 0000000000000000 100 0 0 "
        "10 0\n"
        "   1: 0000000000000000FFFF00000100007F:2718 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1000        0 4718 1 0000000000000000 100 0 0 "
        "10 0\n"
        "   2: 00000000000000000000000001000000:2719 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1000        0 4719 1 0000000000000000 100 0 0 "
        "10 0\n"
        "   3: 0000000000000000FFFF00000100007F:271A 00000000000000000000000000000000:0000\n";

    // Turns parsed sockets into "address port" text, so a mismatch prints readably.
    const auto as_parsed = [](const std::vector<ListeningSocket>& sockets) {
        std::vector<std::string> texts;
        for (const auto& socket : sockets) {
            texts.push_back(socket.address.to_string() + " " + std::to_string(socket.port));
        }
        return texts;
    };
    const auto ipv4 = vantic::internal::parse_proc_net_tcp(tcp, false);
    EXPECT_EQ(as_parsed(ipv4), (std::vector<std::string>{"127.0.0.1 10003", "0.0.0.0 10001",
                                                         "127.0.0.2 10004", "127.0.0.1 10001"}));
    const auto ipv6 = vantic::internal::parse_proc_net_tcp(tcp6, true);
    EXPECT_EQ(as_parsed(ipv6),
              (std::vector<std::string>{":: 10007", "::ffff:127.0.0.1 10008", "::1 10009"}));
    // IPv4 text read as IPv6 and the reverse: every address field is the wrong width.
    EXPECT_TRUE(vantic::internal::parse_proc_net_tcp(tcp, true).empty());
    EXPECT_TRUE(vantic::internal::parse_proc_net_tcp(tcp6, false).empty());

    // IPv6 rows come first and IPv4 rows after, yet the result is ascending. Port 10001 appears
    // twice but once in the result, so reachable_ports sorts and removes duplicates.
    std::vector<ListeningSocket> all = ipv6;
    all.insert(all.end(), ipv4.begin(), ipv4.end());
    EXPECT_EQ(vantic::internal::reachable_ports(all, 10001, 10008),
              (Ports{10001, 10003, 10007, 10008}));
    // Narrowing the range to 10002..10007 drops 10001 and 10008 by range alone.
    EXPECT_EQ(vantic::internal::reachable_ports(all, 10002, 10007), (Ports{10003, 10007}));
}

TEST(ListeningPorts, ReachableFrom127001) {
    // An IPv6 socket on port 1 with the given IPv6-only flag; the port plays no part in
    // reachability.
    const auto v6 = [](const char* address, std::optional<bool> v6_only) {
        return ListeningSocket{asio::ip::make_address(address), 1, v6_only};
    };
    const struct {
        ListeningSocket socket;
        bool reachable;
    } cases[] = {
        {v4("127.0.0.1", 1), true},
        {v4("0.0.0.0", 1), true},
        {v4("127.0.0.2", 1), false},
        {v4("192.0.2.1", 1), false},
        {v6("::", false), true},
        {v6("::", std::nullopt), true},  // not known: the connect decides
        {v6("::", true), false},
        {v6("::ffff:127.0.0.1", false), true},
        {v6("::ffff:0.0.0.0", false), true},
        {v6("::ffff:127.0.0.2", false), false},
        {v6("::1", false), false},
        {v6("fe80::1", false), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantic::internal::reachable_from_ipv4_loopback(c.socket), c.reachable)
            << c.socket.address.to_string() << " v6 only " << c.socket.v6_only.value_or(false);
    }
}

// One scan on an executor of its own: the port that answered, or the error's text.
struct ScanOutcome {
    // Set on success, with error empty; on failure it is nullopt and error holds the error's
    // display text.
    std::optional<std::uint16_t> port;
    std::string error;
};
asio::awaitable<ScanOutcome> scan_on(asio::any_io_executor executor,
                                     const UtilityClientConfig& config) {
    // On success, the port reported is the remote port of the socket beneath the websocket stream,
    // the port the scan settled on.
    auto result = co_await vantic::connect_with_fallback(executor, config);
    if (!result) {
        co_return ScanOutcome{std::nullopt, result.error().display()};
    }
    // The connection closes here, while its executor still runs.
    co_return ScanOutcome{
        boost::beast::get_lowest_layer(result.value()->ws).socket().remote_endpoint().port(), ""};
}
ScanOutcome scan(const UtilityClientConfig& config) {
    // A fresh io_context per scan. run() returns once the coroutine's work is done, and
    // future.get() hands back the outcome or rethrows.
    asio::io_context io;
    auto future = asio::co_spawn(io, scan_on(io.get_executor(), config), asio::use_future);
    io.run();
    return future.get();
}

UtilityClientConfig config_for(const qv_test::PortBlock& block) {
    UtilityClientConfig config;
    config.first_port = block.first;
    config.last_port = block.last;
    // Scans the whole block with 300 ms per port; the other fields keep their defaults.
    config.per_port_timeout = std::chrono::milliseconds(300);
    return config;
}

// The exact error text expected when no port in the range yields a websocket server.
constexpr const char* kNoServer =
    "Internal error: websocketclient utility ws client: no websocket server found";

// The silent server at offset 1 accepts but never answers, while offsets 3 and 4 both echo. The
// scan tries the silent port, gives up on it and settles on 3, not 4.
TEST(PortScan, ALowerPortThatOnlyAcceptsIsTriedAndSkippedForTheWebSocketServer) {
    const auto block = qv_test::free_port_block(6);
    qv_test::SilentTcpServer silent(block.at(1));
    qv_test::BareWebSocketServer server(block.at(3), qv_test::BareWebSocketServer::Mode::Echo);
    qv_test::BareWebSocketServer higher(block.at(4), qv_test::BareWebSocketServer::Mode::Echo);
    EXPECT_EQ(scan(config_for(block)).port, block.at(3));
    // The silent server sees exactly one accept, and the scan's side closed it.
    EXPECT_TRUE(silent.wait_until_closed_by_peer(1, std::chrono::seconds(10)));
    EXPECT_EQ(silent.accepted(), 1);
}

// The first scan finds nothing and fails with kNoServer. A server started afterwards is found by a
// second scan with the same config, so each scan looks again.
TEST(PortScan, AServerThatStartsListeningBetweenScansIsFoundByTheNext) {
    const auto block = qv_test::free_port_block(4);
    const auto config = config_for(block);
    EXPECT_EQ(scan(config).error, kNoServer);
    qv_test::BareWebSocketServer server(block.at(2), qv_test::BareWebSocketServer::Mode::Echo);
    EXPECT_EQ(scan(config).port, block.at(2));
}

TEST(PortScan, TheKernelsAnswerDecidesWhichPortsAreTriedAndWithoutOneEveryPortIs) {
    const auto block = qv_test::free_port_block(6);
    qv_test::SilentTcpServer silent(block.at(0));
    qv_test::BareWebSocketServer server(block.at(5), qv_test::BareWebSocketServer::Mode::Echo);
    // Without an answer, every port is tried in order, so the silent port at offset 0 is tried
    // once before the server at 5. An empty answer tries nothing. An answer naming only the silent
    // port tries it once and fails. An answer naming only the server never touches the silent
    // port.
    const struct {
        const char* what;
        std::optional<Ports> answer;
        std::optional<std::uint16_t> found;
        int silent_tries;
    } cases[] = {
        {"the kernel cannot say", std::nullopt, block.at(5), 1},
        {"nothing listens", Ports{}, std::nullopt, 0},
        {"only the silent port", Ports{block.at(0)}, std::nullopt, 1},
        {"only the server", Ports{block.at(5)}, block.at(5), 0},
    };
    // The silent server counts accepts over the whole test, so the expected total accumulates
    // across the cases: 1, 1, 2, 2.
    int silent_tries = 0;
    for (const auto& c : cases) {
        auto config = config_for(block);
        Ports asked;
        // Replaces the kernel's answer for this scan, and records the range it was asked about,
        // which must be the whole block.
        config.listening_ports = [&](std::uint16_t first, std::uint16_t last) {
            asked = {first, last};
            return c.answer;
        };
        const ScanOutcome outcome = scan(config);
        EXPECT_EQ(asked, (Ports{block.first, block.last})) << c.what;
        EXPECT_EQ(outcome.port, c.found) << c.what;
        EXPECT_EQ(outcome.error, c.found ? "" : kNoServer) << c.what;
        silent_tries += c.silent_tries;
        // The scan gave up on the silent port and closed its end there.
        EXPECT_TRUE(silent.wait_until_closed_by_peer(silent_tries, std::chrono::seconds(10)));
        EXPECT_EQ(silent.accepted(), silent_tries) << c.what;
    }
}

}  // namespace
