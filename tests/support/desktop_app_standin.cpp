/*
 * Runs loopback servers for tests. DesktopAppStandin speaks the application's WebSocket protocol
 * (client id, key exchange and encrypted envelopes). SilentTcpServer accepts TCP connections and
 * never replies, and BareWebSocketServer echoes or only counts messages. Each one owns a
 * ServerThread whose io_context runs all its coroutines, so connection lists and outboxes are
 * touched on that thread alone. Calls from the test thread reach it by posting, and results come
 * back through counters guarded by a mutex and announced on a condition variable, which the wait
 * methods block on.
 */
#include "support/desktop_app_standin.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "support/standin_crypto.hpp"

namespace qv_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::awaitable;
using asio::ip::tcp;
using boost::system::error_code;

// Binds only 127.0.0.1. reuse_address lets a test bind a port that an earlier run has just left in
// TIME_WAIT. These asio overloads throw on failure, so a busy port fails the owning constructor.
tcp::acceptor listen_on_loopback(asio::io_context& io, std::uint16_t port) {
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    return acceptor;
}

// With nlohmann's default sorted keys, this dumps as {"data":{"payload":...},"type":"encrypted"}.
std::string envelope_frame(const std::string& envelope) {
    return nlohmann::json({{"type", "encrypted"}, {"data", {{"payload", envelope}}}}).dump();
}

std::string key_exchange_frame(const StandinKeyPair& key) {
    return nlohmann::json({{"type", "doKeyExchange"}, {"data", {{"publickey", key.public_jwk()}}}})
        .dump();
}

// A server thread running one io_context; stopping it drops every connection at once.
class ServerThread {
  public:
    ServerThread() = default;
    ~ServerThread() { stop(); }
    // Each Impl constructor spawns its accept loop before calling this, since run returns as soon
    // as the io_context has no work.
    void start() {
        thread_ = std::thread([this] { io.run(); });
    }
    // `close_all` runs on the server thread before it stops.
    void stop(std::function<void()> close_all = {}) {
        // A second stop, such as the destructor's after an Impl destructor already stopped it,
        // finds the thread joined and returns.
        if (!thread_.joinable()) {
            return;
        }
        // Running close_all on the server thread keeps it from racing the coroutines that use
        // those sockets. io.stop makes run return and leaves any unfinished coroutine suspended,
        // and join waits for that.
        asio::post(io, [this, close_all] {
            if (close_all) {
                close_all();
            }
            io.stop();
        });
        thread_.join();
    }
    asio::io_context io;

  private:
    std::thread thread_;
};

}  // namespace

struct DesktopAppStandin::Impl {
    struct Outgoing {
        enum class Kind { Text, Binary, Ping, Close, Drop };
        Kind kind;
        std::string data;
    };

    struct Peer {
        explicit Peer(tcp::socket socket) : ws(std::move(socket)) {}
        websocket::stream<beast::tcp_stream> ws;
        std::deque<Outgoing> outbox;
        // True while a drain coroutine owns the outbox, so at most one write runs per connection.
        bool writing = false;
        bool open = true;
        // Set by a successful key exchange. Until then, envelopes from this peer are unopenable
        // and sealed commands are skipped.
        std::optional<std::string> session_key;
    };
    using PeerPtr = std::shared_ptr<Peer>;

    // server is declared before acceptor, so server.io exists when the acceptor is built from it.
    Impl(std::uint16_t port_number, Options standin_options)
        : options(std::move(standin_options)),
          port(port_number),
          acceptor(listen_on_loopback(server.io, port_number)) {
        asio::co_spawn(server.io, accept_loop(), asio::detached);
        server.start();
    }

    // Closing the acceptor and every socket on the server thread makes pending accepts and reads
    // fail before io stops.
    ~Impl() {
        server.stop([this] {
            error_code ignored;
            acceptor.close(ignored);
            for (auto& peer : peers) {
                beast::get_lowest_layer(peer->ws).socket().close(ignored);
            }
        });
    }

    // Applies the change under the lock and notifies after releasing it.
    template <class Change>
    void record(Change change) {
        {
            std::lock_guard lock(mutex);
            change(seen);
        }
        changed.notify_all();
    }

    awaitable<void> accept_loop() {
        for (;;) {
            error_code ec;
            tcp::socket socket =
                co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                // A failed accept ends the loop only once the acceptor is closed; other errors
                // retry.
                if (!acceptor.is_open()) {
                    co_return;
                }
                continue;
            }
            asio::co_spawn(server.io, serve_peer(std::make_shared<Peer>(std::move(socket))),
                           asio::detached);
        }
    }

    awaitable<void> serve_peer(PeerPtr peer) {
        error_code ec;
        beast::get_lowest_layer(peer->ws).socket().set_option(tcp::no_delay(true), ec);
        // Ends quietly when the handshake fails, and such a connection is never counted or listed.
        co_await peer->ws.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            co_return;
        }
        peers.push_back(peer);
        record([](Observed& o) {
            ++o.connections_accepted;
            ++o.connections_open;
        });
        tell("connected");
        // Counts pong frames, including the replies to ping().
        peer->ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong) {
                record([](Observed& o) { ++o.pongs_received; });
            }
        });
        // The client id, when enabled, is the first frame queued on a new connection.
        if (options.send_client_id) {
            enqueue(peer, {Outgoing::Kind::Text, client_id_frame(options.client_id)});
        }
        beast::flat_buffer buffer;
        for (;;) {
            co_await peer->ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                break;
            }
            // Binary frames are read and discarded.
            if (peer->ws.got_text()) {
                on_text(peer, beast::buffers_to_string(buffer.data()));
            }
            buffer.consume(buffer.size());
        }
        // Any read error, including a close from the client or a drop, ends the connection here;
        // peers and the open count change only now.
        peer->open = false;
        std::erase(peers, peer);
        record([](Observed& o) { --o.connections_open; });
        tell("disconnected");
    }

    void tell(std::string_view what, std::string_view text = {}) const {
        if (options.on_happening) {
            options.on_happening(what, text);
        }
    }

    static std::string client_id_frame(const std::string& id) {
        return nlohmann::json({{"type", "client_id"}, {"data", {{"id", id}}}}).dump();
    }

    void on_text(const PeerPtr& peer, std::string text) {
        // Parses without throwing. Invalid JSON becomes a discarded value that fails is_object and
        // is reported as plaintext. Frames are recorded before this check, so malformed ones
        // appear in frames too.
        const auto message = nlohmann::json::parse(text, nullptr, false);
        if (options.record_traffic) {
            record([&](Observed& o) { o.frames.push_back(text); });
        }
        if (!message.is_object() || !message.contains("data") || !message["data"].is_object()) {
            tell("plaintext", text);
            return;
        }
        const std::string type = message.value("type", "");
        const auto& data = message["data"];
        // A fresh key pair answers each exchange and replaces any earlier session key; if no key
        // can be derived, nothing is sent. When answer_key_exchange is off, the message matches
        // none of the branches and is ignored.
        if (type == "doKeyExchange" && options.answer_key_exchange && data.contains("publickey")) {
            StandinKeyPair own_key;
            if (auto session_key = own_key.session_key_with(data["publickey"])) {
                peer->session_key = std::move(session_key);
                enqueue(peer, {Outgoing::Kind::Text, key_exchange_frame(own_key)});
                record([](Observed& o) { ++o.sessions_agreed; });
                tell("session");
            }
        } else if (type == "encrypted" && data.contains("payload") && data["payload"].is_string()) {
            const std::string payload = data["payload"];
            std::optional<std::string> plaintext;
            if (peer->session_key) {
                plaintext = open_envelope(payload, *peer->session_key);
            }
            // Without a session key, or when opening fails, the payload is only recorded as
            // unopenable; nothing is told or echoed.
            if (!plaintext) {
                record([&](Observed& o) { o.unopenable.push_back(payload); });
                return;
            }
            // The echo is sealed again with the same session key, as a new envelope.
            if (options.echo_plaintexts) {
                enqueue(peer, {Outgoing::Kind::Text,
                               envelope_frame(seal_envelope(*plaintext, *peer->session_key))});
            }
            record([&](Observed& o) {
                ++o.plaintexts_opened;
                if (options.record_traffic) {
                    o.plaintexts.push_back(*plaintext);
                }
            });
            tell("plaintext", *plaintext);
        } else if (type != "doKeyExchange") {
            tell("plaintext", text);  // sent in the clear, such as the registration
        }
    }

    // Starts a drain only when none is running; otherwise the running drain picks the item up, so
    // frames leave in enqueue order.
    void enqueue(const PeerPtr& peer, Outgoing item) {
        peer->outbox.push_back(std::move(item));
        if (!peer->writing) {
            peer->writing = true;
            asio::co_spawn(server.io, drain(peer), asio::detached);
        }
    }

    // One write at a time per connection, in the order the commands came.
    awaitable<void> drain(PeerPtr peer) {
        error_code ec;
        while (!peer->outbox.empty() && !ec) {
            Outgoing item = std::move(peer->outbox.front());
            peer->outbox.pop_front();
            switch (item.kind) {
                case Outgoing::Kind::Text:
                case Outgoing::Kind::Binary:
                    // Text and Binary share one write: the stream switches to binary for this
                    // frame and back to text after it.
                    peer->ws.binary(item.kind == Outgoing::Kind::Binary);
                    co_await peer->ws.async_write(asio::buffer(item.data),
                                                  asio::redirect_error(asio::use_awaitable, ec));
                    peer->ws.text(true);
                    break;
                case Outgoing::Kind::Ping:
                    co_await peer->ws.async_ping({}, asio::redirect_error(asio::use_awaitable, ec));
                    break;
                case Outgoing::Kind::Close:
                    co_await peer->ws.async_close(websocket::close_code::normal,
                                                  asio::redirect_error(asio::use_awaitable, ec));
                    break;
                // Drop closes the TCP socket without a close frame and sets an error to end the
                // loop.
                case Outgoing::Kind::Drop:
                    beast::get_lowest_layer(peer->ws).socket().shutdown(tcp::socket::shutdown_both,
                                                                        ec);
                    beast::get_lowest_layer(peer->ws).socket().close(ec);
                    ec = asio::error::operation_aborted;
                    break;
            }
        }
        // After any error, the rest of the outbox is discarded. Clearing writing lets a later
        // enqueue start a new drain.
        peer->outbox.clear();
        peer->writing = false;
    }

    // Runs `make_item` on the server thread for the newest open connection, if any.
    void command(std::function<std::optional<Outgoing>(Peer&)> make_item) {
        // A command issued with no open connection is dropped without notice. make_item may return
        // nothing to skip the send.
        asio::post(server.io, [this, make_item = std::move(make_item)] {
            if (peers.empty()) {
                return;
            }
            const PeerPtr peer = peers.back();
            if (auto item = make_item(*peer)) {
                enqueue(peer, std::move(*item));
            }
        });
    }

    void seal_command(std::string plaintext, std::function<void(std::string&)> spoil,
                      std::string_view aad = kChannelAad) {
        command([plaintext = std::move(plaintext), spoil = std::move(spoil),
                 aad = std::string(aad)](Peer& peer) -> std::optional<Outgoing> {
            // Before a key exchange there is no session key, so nothing is sent.
            if (!peer.session_key) {
                return std::nullopt;
            }
            std::string envelope = seal_envelope(plaintext, *peer.session_key, aad);
            // spoil edits the finished envelope text after sealing and before framing.
            if (spoil) {
                spoil(envelope);
            }
            return Outgoing{Outgoing::Kind::Text, envelope_frame(envelope)};
        });
    }

    Options options;
    std::uint16_t port;
    ServerThread server;
    tcp::acceptor acceptor;
    std::vector<PeerPtr> peers;  // open connections, oldest first (server thread only)

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Guarded by mutex; record is the only writer.
    Observed seen;
};

DesktopAppStandin::DesktopAppStandin(std::uint16_t port, Options options)
    : impl_(std::make_unique<Impl>(port, std::move(options))) {}
DesktopAppStandin::~DesktopAppStandin() = default;

std::uint16_t DesktopAppStandin::port() const {
    return impl_->port;
}

// Returns a copy taken under the lock.
DesktopAppStandin::Observed DesktopAppStandin::observed() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

// The condition runs under the lock, first at once and then after each notification, until it
// holds or the timeout passes.
bool DesktopAppStandin::wait_until(const std::function<bool(const Observed&)>& condition,
                                   std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return condition(impl_->seen); });
}

void DesktopAppStandin::send_text(std::string frame) {
    impl_->command([frame = std::move(frame)](Impl::Peer&) {
        return std::optional<Impl::Outgoing>({Impl::Outgoing::Kind::Text, frame});
    });
}

void DesktopAppStandin::send_binary(std::string bytes) {
    impl_->command([bytes = std::move(bytes)](Impl::Peer&) {
        return std::optional<Impl::Outgoing>({Impl::Outgoing::Kind::Binary, bytes});
    });
}

void DesktopAppStandin::send_client_id(std::string id) {
    send_text(Impl::client_id_frame(id));
}

void DesktopAppStandin::send_encrypted(std::string plaintext) {
    impl_->seal_command(std::move(plaintext), nullptr);
}

// Flips the lowest bit of the first decoded ciphertext byte. The envelope stays well-formed JSON,
// but its ciphertext no longer matches what was sealed.
void DesktopAppStandin::send_tampered_envelope(std::string plaintext) {
    impl_->seal_command(std::move(plaintext), [](std::string& envelope) {
        auto fields = nlohmann::json::parse(envelope);
        auto ciphertext = base64_standard_decode(fields["encrypted"].get<std::string>()).value();
        ciphertext.at(0) ^= 0x01;
        fields["encrypted"] = base64_standard(ciphertext);
        envelope = fields.dump();
    });
}

// Seals with the right session key but with associated data other than kChannelAad.
void DesktopAppStandin::send_wrongly_sealed_envelope(std::string plaintext) {
    impl_->seal_command(std::move(plaintext), nullptr, "xyz");
}

// The fresh key pair is discarded, and the peer's recorded session key stays as it was.
void DesktopAppStandin::send_unsolicited_key_exchange() {
    impl_->command([](Impl::Peer&) {
        return std::optional<Impl::Outgoing>(
            {Impl::Outgoing::Kind::Text, key_exchange_frame(StandinKeyPair{})});
    });
}

// The client's reply shows up in pongs_received.
void DesktopAppStandin::ping() {
    impl_->command([](Impl::Peer&) {
        return std::optional<Impl::Outgoing>({Impl::Outgoing::Kind::Ping, {}});
    });
}

// Sends a normal close frame; the read loop then ends with an error.
void DesktopAppStandin::close() {
    impl_->command([](Impl::Peer&) {
        return std::optional<Impl::Outgoing>({Impl::Outgoing::Kind::Close, {}});
    });
}

// Unlike close, no close frame is sent, and the client sees the TCP connection end.
void DesktopAppStandin::drop() {
    impl_->command([](Impl::Peer&) {
        return std::optional<Impl::Outgoing>({Impl::Outgoing::Kind::Drop, {}});
    });
}

struct SilentTcpServer::Impl {
    explicit Impl(std::uint16_t port) : acceptor(listen_on_loopback(server.io, port)) {
        asio::co_spawn(server.io, accept_loop(), asio::detached);
        server.start();
    }
    ~Impl() {
        server.stop([this] {
            error_code ignored;
            acceptor.close(ignored);
            for (auto& socket : sockets) {
                socket->close(ignored);
            }
        });
    }

    awaitable<void> accept_loop() {
        for (;;) {
            error_code ec;
            tcp::socket socket =
                co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                co_return;
            }
            // Sockets are kept so the destructor can close them, and the list never shrinks.
            auto held = std::make_shared<tcp::socket>(std::move(socket));
            sockets.push_back(held);
            count([](Counts& c) { ++c.accepted; });
            asio::co_spawn(server.io, swallow(held), asio::detached);
        }
    }

    // Reads and discards whatever comes, answering nothing, until the peer goes away.
    awaitable<void> swallow(std::shared_ptr<tcp::socket> socket) {
        std::array<char, 1024> sink{};
        error_code ec;
        while (!ec) {
            co_await socket->async_read_some(asio::buffer(sink),
                                             asio::redirect_error(asio::use_awaitable, ec));
        }
        // operation_aborted comes from this side closing the socket, so only closures caused by
        // the client are counted.
        if (ec != asio::error::operation_aborted) {
            count([](Counts& c) { ++c.closed_by_peer; });
        }
    }

    struct Counts {
        int accepted = 0;
        int closed_by_peer = 0;
    };
    template <class Change>
    void count(Change change) {
        {
            std::lock_guard lock(mutex);
            change(counts);
        }
        changed.notify_all();
    }

    ServerThread server;
    tcp::acceptor acceptor;
    std::vector<std::shared_ptr<tcp::socket>> sockets;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Counts counts;
};

SilentTcpServer::SilentTcpServer(std::uint16_t port) : impl_(std::make_unique<Impl>(port)) {}
SilentTcpServer::~SilentTcpServer() = default;

int SilentTcpServer::accepted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->counts.accepted;
}

int SilentTcpServer::closed_by_peer() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->counts.closed_by_peer;
}

// Compares with >=, so closures that happened before the call already count.
bool SilentTcpServer::wait_until_closed_by_peer(int count,
                                                std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout,
                                   [&] { return impl_->counts.closed_by_peer >= count; });
}

struct BareWebSocketServer::Impl {
    Impl(std::uint16_t port, Mode server_mode)
        : mode(server_mode), acceptor(listen_on_loopback(server.io, port)) {
        asio::co_spawn(server.io, accept_loop(), asio::detached);
        server.start();
    }
    // Only the acceptor is closed; open connections are left suspended when io stops.
    ~Impl() {
        server.stop([this] {
            error_code ignored;
            acceptor.close(ignored);
        });
    }

    awaitable<void> accept_loop() {
        for (;;) {
            error_code ec;
            tcp::socket socket =
                co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                co_return;
            }
            asio::co_spawn(server.io, serve(std::move(socket)), asio::detached);
        }
    }

    awaitable<void> serve(tcp::socket socket) {
        error_code ec;
        socket.set_option(tcp::no_delay(true), ec);
        websocket::stream<beast::tcp_stream> ws(std::move(socket));
        // A failed handshake leaves ec set, so the read loop never runs.
        co_await ws.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        beast::flat_buffer buffer;
        while (!ec) {
            co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                break;
            }
            // Echo writes the message back with the same text or binary type, and the count rises
            // only after that write returns.
            if (mode == Mode::Echo) {
                ws.text(ws.got_text());
                co_await ws.async_write(buffer.data(),
                                        asio::redirect_error(asio::use_awaitable, ec));
            }
            buffer.consume(buffer.size());
            {
                std::lock_guard lock(mutex);
                ++received;
            }
            changed.notify_all();
        }
    }

    const Mode mode;
    ServerThread server;
    tcp::acceptor acceptor;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::uint64_t received = 0;
};

BareWebSocketServer::BareWebSocketServer(std::uint16_t port, Mode mode)
    : impl_(std::make_unique<Impl>(port, mode)) {}
BareWebSocketServer::~BareWebSocketServer() = default;

std::uint64_t BareWebSocketServer::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

// received counts messages over all connections together.
bool BareWebSocketServer::wait_until_received(std::uint64_t count,
                                              std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->received >= count; });
}

}  // namespace qv_test
