#pragma once
// What the client's message handling needs of a connection: its handshake state and a way to
// send one text frame.

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <optional>
#include <string>

#include "app_error.hpp"
#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"
#include "utils/websocketclient/client_keys.hpp"

namespace vantic {

// Per connection; made when the connection is established and dropped when it ends.
struct ConnectionHandshake {
    std::optional<std::string> pending_client_id;   // sent by the desktop app, not yet answered
    std::optional<ClientKeyPair> pending_key_pair;  // from our request until the desktop's answer
    bool session_key_agreed = false;                // a key exchange completed on this connection
    SessionCipher cipher;  // bound to the session key while it is in use; reset when it ends
};

// Sends one text frame and waits until it is written; a failure carries the WebSocket
// library's error text as an Internal error.
using FrameSender = std::function<boost::asio::awaitable<Status>(std::string frame)>;

}  // namespace vantic
