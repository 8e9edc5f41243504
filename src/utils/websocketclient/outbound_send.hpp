#pragma once
// Sending one queued application text to the desktop app as an "encrypted" frame.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <string_view>

#include "app_error.hpp"
#include "utils/websocketclient/connection_frames.hpp"

namespace vantic {

// The error send_outbound_message reports when no session key is set.
AppError outbound_key_not_set_error();

// The first `max_bytes` bytes of `text`, cut back to a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Seals `text` under the current session key with `cipher` and sends it.
boost::asio::awaitable<Status> send_outbound_message(std::string_view text, SessionCipher& cipher,
                                                     const FrameSender& send);

}  // namespace vantic
