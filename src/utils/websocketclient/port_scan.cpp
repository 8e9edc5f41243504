#include "utils/websocketclient/port_scan.hpp"

#include <fmt/format.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "utils/websocketclient/client_log.hpp"

namespace vantic {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::awaitable;
using asio::ip::tcp;
using boost::system::error_code;

// TCP connect plus WebSocket upgrade, both within `budget` from the start of the attempt.
awaitable<ConnectionPtr> try_port(const asio::any_io_executor& strand, std::uint16_t port,
                                  std::chrono::milliseconds budget) {
    auto connection = std::make_shared<Connection>(strand);
    auto& stream = beast::get_lowest_layer(connection->ws);
    stream.expires_after(budget);
    error_code ec;
    co_await stream.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                                  asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        co_return nullptr;
    }
    // Nagle plus delayed ACK would hold small frames back by tens of milliseconds.
    stream.socket().set_option(tcp::no_delay(true), ec);
    co_await connection->ws.async_handshake(fmt::format("127.0.0.1:{}", port), "/",
                                            asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        co_return nullptr;
    }
    // The connection has no time-outs of its own: the desktop app may stay silent for ever.
    stream.expires_never();
    connection->ws.text(true);
    co_return connection;
}

}  // namespace

awaitable<Result<ConnectionPtr>> connect_with_fallback(
    const asio::any_io_executor& strand, const internal::UtilityClientConfig& config) {
    CLIENT_LOG(Warning, "websocketclient connect_with_fallback utility ws client: scanning ports",
               nlohmann::json({{"start", config.first_port}, {"end", config.last_port}}));
    for (unsigned port = config.first_port; port <= config.last_port; ++port) {
        if (auto connection = co_await try_port(strand, static_cast<std::uint16_t>(port),
                                                config.per_port_timeout)) {
            co_return connection;
        }
    }
    co_return AppError::internal("websocketclient utility ws client: no websocket server found");
}

}  // namespace vantic
