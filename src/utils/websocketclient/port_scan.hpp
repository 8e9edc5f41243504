#pragma once
// The search for the desktop app on the loopback ports.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "app_error.hpp"
#include "utils/websocketclient/client_connection.hpp"
#include "utils/websocketclient/utility_client_config.hpp"

namespace vantic {

// The largest frame the client reads from the desktop app.
inline constexpr std::size_t kMaxInboundFrameBytes = 8 * 1024 * 1024;

// Tries the ports of the range that listen (every port when the kernel cannot say) in
// ascending order, each within the per-port time-out; the first that completes the WebSocket
// upgrade wins. Operations run on `executor`.
boost::asio::awaitable<Result<ConnectionPtr>> connect_with_fallback(
    const boost::asio::any_io_executor& executor, const internal::UtilityClientConfig& config);

}  // namespace vantic
