/*
 * Finds a run of consecutive loopback TCP ports that can all be bound right now. It draws random
 * starting ports and tries a throwaway acceptor on each port of the run.
 */
#include "support/loopback_ports.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <random>
#include <stdexcept>

namespace qv_test {
namespace {

bool can_listen(boost::asio::io_context& io, std::uint16_t port) {
    using boost::asio::ip::tcp;
    boost::system::error_code ec;
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), port);
    acceptor.open(endpoint.protocol(), ec);
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
    acceptor.bind(endpoint, ec);
    return !ec;
}

}  // namespace

PortBlock free_port_block(int count) {
    boost::asio::io_context io;
    std::mt19937 random(std::random_device{}());
    // The upper bound keeps the whole run below 32000: with count 5 the highest start is 31995,
    // whose last port is 31999.
    std::uniform_int_distribution<int> base(20000, 32000 - count);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto first = static_cast<std::uint16_t>(base(random));
        bool all_free = true;
        // Stops at the first port that cannot be bound. For example, count 3 from 25000 tries
        // 25000, 25001 and 25002.
        for (int i = 0; i < count && all_free; ++i) {
            all_free = can_listen(io, static_cast<std::uint16_t>(first + i));
        }
        if (all_free) {
            return {first, static_cast<std::uint16_t>(first + count - 1)};
        }
    }
    throw std::runtime_error("no free block of loopback ports");
}

}  // namespace qv_test
