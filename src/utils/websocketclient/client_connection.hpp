#pragma once
// One connection to the desktop app as the client task holds it.

#include <boost/asio/any_io_executor.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>
#include <optional>
#include <string>

#include "utils/websocketclient/connection_frames.hpp"
#include "utils/websocketclient/doorbell.hpp"

namespace vantic {

// What the reader hands to the serving loop, one item at a time.
struct InboundItem {
    enum class Kind { Text, Ignored, Closed, Failed };
    Kind kind;
    std::string text;  // the frame's text, or the receive error's text
};

struct Connection {
    // Takes over a connected TCP stream; the WebSocket upgrade is still to come.
    explicit Connection(boost::beast::tcp_stream&& stream)
        : ws(std::move(stream)), slot_free(ws.get_executor()) {}

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws;
    std::optional<InboundItem> inbound;  // read but not yet served
    Doorbell slot_free;                  // the loop took `inbound`, or the connection ended
    bool ended = false;
    ConnectionHandshake handshake;
};
using ConnectionPtr = std::shared_ptr<Connection>;

}  // namespace vantic
