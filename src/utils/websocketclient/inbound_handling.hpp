#pragma once
// Each text frame from the desktop app, and the handshake answer that follows it.

#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "app_error.hpp"
#include "utils/websocketclient/connection_frames.hpp"

namespace vantic {

// Acts on one text frame. `connection_event_sent` is the task's flag: true while the
// application has been told "connected" and not yet "disconnected". An error never ends the
// connection; the caller only logs it.
Status handle_message(std::string_view text, ConnectionHandshake& state,
                      bool& connection_event_sent);

// Run after every text frame: answers a pending client id with the key-exchange request (unless
// one is still unanswered) and then the register message.
boost::asio::awaitable<void> run_handshake_step(ConnectionHandshake& state,
                                                const FrameSender& send);

}  // namespace vantic
