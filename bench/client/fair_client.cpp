/*
 * Connects a WebSocket client over loopback, agrees a session key through blocking JSON messages
 * in the constructor, then hands the socket to one thread running the io_context. send puts a text
 * on a bounded, mutex-guarded deque and posts a wake only when none is pending. On that thread,
 * on_wake seals each text into an AES-256-GCM frame and write_next writes the frames one after
 * another. A read loop started before the thread opens each incoming encrypted frame and passes
 * its plaintext to the callback. The records are logged only when log_records is set.
 */
#include "client/fair_client.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "support/standin_crypto.hpp"
#include "utils/common/base64.hpp"
#include "utils/logger/log_msg.hpp"
#include "utils/logger/record_tasks.hpp"
#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"
#include "utils/websocketclient/client_log.hpp"
#include "utils/websocketclient/wire_messages.hpp"

namespace qv_bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

// Limit on texts waiting between wakes: with 64 queued, push refuses the next one.
constexpr std::size_t kCapacity = 64;
// Associated data fed to both sealing and opening, so the tag of every frame covers these three
// bytes.
constexpr std::array<unsigned char, 3> kAad{'n', 'v', 'n'};
constexpr std::string_view kCipherLogFile = "src/utils/network_encrypt_decrypt";

// Every failure in this client ends the process with status 1 rather than throwing.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fair client: %s\n", what);
    std::exit(1);
}

// Owns one OpenSSL cipher context from Impl's construction to its destruction.
struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

struct FairClient::Impl {
    // Concurrency hint of 1: only the thread started in the constructor runs this context.
    asio::io_context io{1};
    beast::websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer read_buffer;
    Callback callback;
    const bool log_records;
    std::string session_key_text;  // only its length reaches a record
    CipherCtx seal_ctx;
    CipherCtx open_ctx;

    // Guards queued and wake_pending only; wake_pending is true from the post of an on_wake until
    // that on_wake takes the queue.
    std::mutex mutex;
    std::deque<std::string> queued;
    bool wake_pending = false;

    std::vector<std::string> frames;  // being written, back to back
    // Index of the frame in flight; frames, next_frame and writing are touched only on the io
    // thread.
    std::size_t next_frame = 0;
    // True while an async_write is outstanding, so that the stream never has two writes at once.
    bool writing = false;
    std::thread thread;

    // The handshake runs in order before the thread exists: read the id greeting, send the key
    // exchange and the registration, read the peer's public key, then derive the session key.
    Impl(std::uint16_t port, Callback cb, Records records)
        : callback(cb), log_records(records == Records::LikeTheClientThread) {
        ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        ws.next_layer().set_option(tcp::no_delay(true));
        ws.handshake("127.0.0.1:" + std::to_string(port), "/");
        ws.text(true);
        const std::string client_id = read_json()["data"]["id"];
        qv_test::StandinKeyPair own_key;
        write_json({{"type", "doKeyExchange"},
                    {"data", {{"clientid", client_id}, {"publickey", own_key.public_jwk()}}}});
        write_json(
            {{"type", "utilityregister"},
             {"data", {{"clientid", client_id}, {"role", "mac_utility"}, {"version", nullptr}}}});
        const auto answer = read_json();
        const auto session_key = own_key.session_key_with(answer["data"]["publickey"]);
        if (!session_key) {
            fail("no session key");
        }
        session_key_text = *session_key;
        // The session key must decode from URL-safe unpadded base64 to exactly 32 bytes, the
        // AES-256 key size.
        auto key = vantic::base64::decode(*session_key, vantic::base64::kUrlSafeNoPad);
        if (!key || key.value().size() != 32) {
            fail("bad session key");
        }
        const EVP_CIPHER* cipher = EVP_aes_256_gcm();
        // Binds the key once with no IV; each seal or open later passes only a fresh nonce, so the
        // key schedule is not redone per frame.
        if (EVP_CipherInit_ex2(seal_ctx.ctx, cipher, key.value().data(), nullptr, 1, nullptr) !=
                1 ||
            EVP_CipherInit_ex2(open_ctx.ctx, cipher, key.value().data(), nullptr, 0, nullptr) !=
                1) {
            fail("cipher");
        }
        // The first read is queued before io.run starts, so the context has work from the start.
        start_read();
        thread = std::thread([this] {
            if (log_records) {
                // As the product's client thread: record tasks start when 256 records wait.
                vantic::defer_record_task_starts_on_this_thread();
            }
            io.run();
        });
    }

    // The close is posted so that the socket is touched only on its own thread; the thread is then
    // stopped and joined.
    ~Impl() {
        asio::post(io, [this] {
            beast::error_code ignored;
            ws.next_layer().close(ignored);
        });
        io.stop();
        thread.join();
    }

    nlohmann::json read_json() {
        beast::flat_buffer buffer;
        ws.read(buffer);
        return nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
    }
    void write_json(const nlohmann::json& value) { ws.write(asio::buffer(value.dump())); }

    // Only the push that turns wake_pending from false to true posts on_wake; ten quick pushes
    // post one wake, and that wake takes all ten.
    bool push(std::string text) {
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            if (queued.size() >= kCapacity) {
                return false;
            }
            queued.push_back(std::move(text));
            wake = !std::exchange(wake_pending, true);
        }
        if (wake) {
            asio::post(io, [this] { on_wake(); });
        }
        return true;
    }

    // Swaps the whole queue out under the lock, so sealing runs unlocked and callers can keep
    // pushing meanwhile.
    void on_wake() {
        std::deque<std::string> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(queued);
            wake_pending = false;
        }
        for (const auto& text : taken) {
            if (log_records) {
                CLIENT_LOG(Debug, "utility ws client: send_outbound_message called",
                           nlohmann::json({{"payload_preview", vantic::redacted(text)}}));
            }
            if (log_records) {
                VANTIC_LOG(kCipherLogFile, vantic::CoreLogLevel::Debug, "network_encrypt called",
                           nlohmann::json({{"plaintext", vantic::redacted(text)}}));
            }
            frames.push_back(seal_frame(text));
        }
        // If a write is already in flight, its completion chain reaches the frames appended here.
        if (!writing) {
            write_next();
        }
    }

    // Once every frame is written, the vector and the index are reset, so the next wake starts
    // again at frame 0.
    void write_next() {
        if (next_frame == frames.size()) {
            frames.clear();
            next_frame = 0;
            writing = false;
            return;
        }
        writing = true;
        ws.async_write(asio::buffer(frames[next_frame]), [this](beast::error_code ec, std::size_t) {
            if (ec) {
                return;
            }
            if (log_records) {
                CLIENT_LOG(Debug, "utility ws client: send_outbound_message sent successfully",
                           std::nullopt);
            }
            ++next_frame;
            write_next();
        });
    }

    std::string seal_frame(const std::string& text) {
        // Each frame gets 12 random bytes as its GCM nonce, which is sent alongside it as iv.
        std::array<unsigned char, 12> nonce{};
        std::array<unsigned char, 16> tag{};
        // GCM adds no padding, so the ciphertext is exactly as long as the text and the final call
        // writes no bytes.
        std::vector<unsigned char> sealed(text.size());
        int length = 0;
        RAND_bytes(nonce.data(), nonce.size());
        if (EVP_CipherInit_ex2(seal_ctx.ctx, nullptr, nullptr, nonce.data(), 1, nullptr) != 1 ||
            EVP_EncryptUpdate(seal_ctx.ctx, nullptr, &length, kAad.data(), kAad.size()) != 1 ||
            EVP_EncryptUpdate(seal_ctx.ctx, sealed.data(), &length,
                              reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size())) != 1 ||
            EVP_EncryptFinal_ex(seal_ctx.ctx, sealed.data() + length, &length) != 1 ||
            EVP_CIPHER_CTX_ctrl(seal_ctx.ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data()) != 1) {
            fail("seal");
        }
        using vantic::base64::encode_append;
        using vantic::base64::kStandard;
        std::string frame;
        // Estimate of the final size: base64 writes 4 characters per 3 bytes, and the 128 covers
        // the fixed text plus the 16 and 24 characters of nonce and tag.
        frame.reserve(128 + text.size() * 4 / 3);
        // The payload is a JSON string holding escaped JSON with encrypted, iv and tag, all in
        // standard base64.
        frame += R"({"data":{"payload":"{\"encrypted\":\")";
        encode_append(sealed, kStandard, frame);
        frame += R"(\",\"iv\":\")";
        encode_append(nonce, kStandard, frame);
        frame += R"(\",\"tag\":\")";
        encode_append(tag, kStandard, frame);
        frame += R"(\"}"},"type":"encrypted"})";
        return frame;
    }

    // The buffer is consumed only after on_frame returns, because on_frame and the callback read
    // straight from it.
    void start_read() {
        ws.async_read(read_buffer, [this](beast::error_code ec, std::size_t) {
            if (ec) {
                return;
            }
            on_frame();
            read_buffer.consume(read_buffer.size());
            start_read();
        });
    }

    void on_frame() {
        const auto data = read_buffer.data();
        const std::string_view text(static_cast<const char*>(data.data()), data.size());
        if (log_records) {
            CLIENT_LOG(Debug, "utility ws client: handling message",
                       nlohmann::json({{"message", text}}));
        }
        // A frame that does not decode ends the process; a decoded message of another kind is
        // skipped without reply.
        auto message = vantic::decode_utility_ws_message(text);
        if (!message) {
            fail("undecodable frame");
        }
        const auto* encrypted = std::get_if<vantic::EncryptedPayload>(&message.value());
        if (encrypted == nullptr) {
            return;
        }
        if (log_records) {
            CLIENT_LOG(Debug, "utility ws client: decrypting message",
                       nlohmann::json({{"secretkey", vantic::redacted(session_key_text)}}));
            VANTIC_LOG(kCipherLogFile, vantic::CoreLogLevel::Debug, "network_decrypt called",
                       nlohmann::json({{"encrypted_data", encrypted->payload}}));
        }
        auto envelope = vantic::decode_network_encrypted_payload(encrypted->payload);
        if (!envelope) {
            fail("undecodable envelope");
        }
        using vantic::base64::decode;
        using vantic::base64::kStandard;
        auto nonce = decode(envelope.value().iv, kStandard);
        auto tag = decode(envelope.value().tag, kStandard);
        auto sealed = decode(envelope.value().encrypted, kStandard);
        // Nonce and tag must be the 12 and 16 bytes that seal_frame produces.
        if (!nonce || !tag || !sealed || nonce.value().size() != 12 || tag.value().size() != 16) {
            fail("bad envelope");
        }
        std::string plaintext(sealed.value().size(), '\0');
        int length = 0;
        // The expected tag is set before DecryptFinal, which fails, and so ends the process, when
        // the tag does not match.
        if (EVP_CipherInit_ex2(open_ctx.ctx, nullptr, nullptr, nonce.value().data(), 0, nullptr) !=
                1 ||
            EVP_DecryptUpdate(open_ctx.ctx, nullptr, &length, kAad.data(), kAad.size()) != 1 ||
            EVP_DecryptUpdate(open_ctx.ctx, reinterpret_cast<unsigned char*>(plaintext.data()),
                              &length, sealed.value().data(),
                              static_cast<int>(sealed.value().size())) != 1 ||
            EVP_CIPHER_CTX_ctrl(open_ctx.ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.value().data()) != 1 ||
            EVP_DecryptFinal_ex(open_ctx.ctx,
                                reinterpret_cast<unsigned char*>(plaintext.data()) + length,
                                &length) != 1) {
            fail("open");
        }
        if (log_records) {
            CLIENT_LOG(Debug, "utility ws client: processing encrypted message",
                       nlohmann::json({{"message", vantic::redacted(plaintext)}}));
        }
        // The callback gets a NUL-terminated pointer valid only for the call, and its bool result
        // is ignored.
        callback(plaintext.c_str());
    }
};

FairClient::FairClient(std::uint16_t port, Callback callback, Records records)
    : impl_(std::make_unique<Impl>(port, callback, records)) {}

FairClient::~FairClient() = default;

// Any thread may call; false means 64 texts already wait and this one was dropped.
bool FairClient::send(std::string text) {
    return impl_->push(std::move(text));
}

}  // namespace qv_bench
