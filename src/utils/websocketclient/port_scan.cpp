#include "utils/websocketclient/port_scan.hpp"

#include <fmt/format.h>

#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "utils/websocketclient/client_log.hpp"

namespace vantic {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::awaitable;
using asio::ip::tcp;
using boost::system::error_code;

enum class ConnectStart { Connected, Refused, Pending };

int pending_socket_error(tcp::socket& socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

// A non-blocking connect. On loopback a closed port refuses inside connect() itself, so most
// ports of a scan are settled here, without a trip through the reactor and the thread pool.
ConnectStart start_connect(tcp::socket& socket, const tcp::endpoint& endpoint) {
    error_code ec;
    socket.open(endpoint.protocol(), ec);
    if (!ec) {
        socket.non_blocking(true, ec);
    }
    if (ec) {
        return ConnectStart::Refused;
    }
    if (::connect(socket.native_handle(), endpoint.data(),
                  static_cast<socklen_t>(endpoint.size())) == 0) {
        return ConnectStart::Connected;
    }
    if (errno != EINPROGRESS) {
        return ConnectStart::Refused;
    }
    return pending_socket_error(socket) == 0 ? ConnectStart::Pending : ConnectStart::Refused;
}

// Waits until a pending connect settles or `deadline` passes; true when it connected.
awaitable<bool> finish_connect(tcp::socket& socket, const asio::any_io_executor& executor,
                               std::chrono::steady_clock::time_point deadline) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(executor, deadline);
    const auto settled =
        co_await (socket.async_wait(tcp::socket::wait_write, asio::as_tuple(asio::use_awaitable)) ||
                  timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    co_return settled.index() == 0 && std::get<0>(std::get<0>(settled)) == error_code{} &&
        pending_socket_error(socket) == 0;
}

// TCP connect plus WebSocket upgrade, both within `budget` from the start of the attempt.
awaitable<ConnectionPtr> try_port(const asio::any_io_executor& executor, std::uint16_t port,
                                  std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    beast::tcp_stream stream(executor);
    tcp::socket& socket = stream.socket();
    switch (start_connect(socket, tcp::endpoint(asio::ip::address_v4::loopback(), port))) {
        case ConnectStart::Refused:
            co_return nullptr;
        case ConnectStart::Pending:
            if (!co_await finish_connect(socket, executor, deadline)) {
                co_return nullptr;
            }
            break;
        case ConnectStart::Connected:
            break;
    }
    error_code ec;
    socket.non_blocking(false, ec);
    // Nagle plus delayed ACK would hold small frames back by tens of milliseconds.
    socket.set_option(tcp::no_delay(true), ec);
    stream.expires_at(deadline);
    auto connection = std::make_shared<Connection>(std::move(stream));
    co_await connection->ws.async_handshake(fmt::format("127.0.0.1:{}", port), "/",
                                            asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        co_return nullptr;
    }
    // The connection has no time-outs of its own: the desktop app may stay silent for ever.
    beast::get_lowest_layer(connection->ws).expires_never();
    connection->ws.text(true);
    // Anyone listening on the port may send before a key is agreed; a larger frame ends the
    // connection with a receive error (the largest real message is under 1 MB).
    connection->ws.read_message_max(kMaxInboundFrameBytes);
    co_return connection;
}

}  // namespace

awaitable<Result<ConnectionPtr>> connect_with_fallback(
    const asio::any_io_executor& executor, const internal::UtilityClientConfig& config) {
    CLIENT_LOG(Warning, "websocketclient connect_with_fallback utility ws client: scanning ports",
               nlohmann::json({{"start", config.first_port}, {"end", config.last_port}}));
    // A closed loopback port refuses at once, but a thousand refusals every few seconds cost
    // the kernel far more than one question about which ports listen.
    auto listening = config.listening_ports
                         ? config.listening_ports(config.first_port, config.last_port)
                         : std::nullopt;
    if (!listening) {
        listening.emplace();
        for (unsigned port = config.first_port; port <= config.last_port; ++port) {
            listening->push_back(static_cast<std::uint16_t>(port));
        }
    }
    for (const std::uint16_t port : *listening) {
        if (auto connection = co_await try_port(executor, port, config.per_port_timeout)) {
            co_return connection;
        }
    }
    co_return AppError::internal("websocketclient utility ws client: no websocket server found");
}

}  // namespace vantic
