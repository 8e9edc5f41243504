#pragma once
// A stand-in for the desktop app: a WebSocket server on a loopback port that assigns a client
// id, answers the key exchange with a P-256 key of its own, opens and seals envelopes, and
// misbehaves on command. It runs on a thread of its own until destroyed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv_test {

class DesktopAppStandin {
  public:
    struct Options {
        bool send_client_id = true;       // greet each connection with a "client_id"
        bool answer_key_exchange = true;  // answer the client's "doKeyExchange"
        bool echo_plaintexts = false;     // seal every opened message back to the client
        bool record_traffic = true;       // keep frames and plaintexts (off for soak runs)
        std::string client_id = "standin-client-1";
        // Told on the server thread, in order, as things happen: "connected", "session" (key
        // agreed), "disconnected", "plaintext" with a message the client sent (opened when it
        // came sealed; the key exchange itself is not repeated).
        std::function<void(std::string_view what, std::string_view text)> on_happening;
    };

    // What the stand-in has seen, over all its connections.
    struct Observed {
        int connections_accepted = 0;
        int connections_open = 0;
        int sessions_agreed = 0;  // key exchanges answered with a usable key
        int pongs_received = 0;
        std::uint64_t plaintexts_opened = 0;  // counted even when not recorded
        std::vector<std::string> frames;      // the client's text frames, in arrival order
        std::vector<std::string> plaintexts;  // what the client's "encrypted" frames held
        std::vector<std::string> unopenable;  // "encrypted" payloads that failed to open
    };

    explicit DesktopAppStandin(std::uint16_t port, Options options);
    explicit DesktopAppStandin(std::uint16_t port) : DesktopAppStandin(port, Options{}) {}
    ~DesktopAppStandin();
    DesktopAppStandin(const DesktopAppStandin&) = delete;
    DesktopAppStandin& operator=(const DesktopAppStandin&) = delete;

    std::uint16_t port() const;
    Observed observed() const;
    // Waits until `condition` holds for what was observed; false on time-out.
    bool wait_until(const std::function<bool(const Observed&)>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Commands to the newest open connection, carried out in order on the server's thread.
    void send_text(std::string frame);
    void send_binary(std::string bytes);
    void send_client_id(std::string id);
    void send_encrypted(std::string plaintext);
    void send_tampered_envelope(std::string plaintext);        // one ciphertext bit flipped
    void send_wrongly_sealed_envelope(std::string plaintext);  // other additional data
    void send_unsolicited_key_exchange();                      // a fresh key, not asked for
    void ping();
    void close();  // a close frame
    void drop();   // the TCP connection goes away without a close frame

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Accepts TCP connections on a loopback port and never says a word.
class SilentTcpServer {
  public:
    explicit SilentTcpServer(std::uint16_t port);
    ~SilentTcpServer();
    SilentTcpServer(const SilentTcpServer&) = delete;
    SilentTcpServer& operator=(const SilentTcpServer&) = delete;

    int accepted() const;
    int closed_by_peer() const;
    bool wait_until_closed_by_peer(int count, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Bare WebSocket servers on loopback (no JSON, no cipher): the yardsticks of the benchmarks.
// The echo server sends every message back; the sink only counts what arrives.
class BareWebSocketServer {
  public:
    enum class Mode { Echo, Sink };
    BareWebSocketServer(std::uint16_t port, Mode mode);
    ~BareWebSocketServer();
    BareWebSocketServer(const BareWebSocketServer&) = delete;
    BareWebSocketServer& operator=(const BareWebSocketServer&) = delete;

    std::uint64_t received() const;
    bool wait_until_received(std::uint64_t count, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv_test
