/*
 * Serves each text frame of a connection against its ConnectionHandshake: handle_message decodes
 * the frame and either stores the desktop app's client id, turns its key exchange answer into the
 * session key, or opens and delivers an encrypted payload. run_handshake_step then acts on a
 * stored client id by sending a key exchange request once and a register message. The key passes
 * between the directions through network_key_store and network_key_copy, and the connection's
 * cipher is reset whenever a new key is agreed.
 */
#include "utils/websocketclient/inbound_handling.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "constants.hpp"
#include "utils/logger/detail_bounds.hpp"
#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"
#include "utils/websocketclient/client_log.hpp"
#include "utils/websocketclient/event_delivery.hpp"
#include "utils/websocketclient/wire_messages.hpp"

namespace vantic {
namespace {

Status accept_peer_key(const DoKeyExchangeData& message, ConnectionHandshake& state,
                       bool& connection_event_sent) {
    // Taken out at once, so the pair is dropped on success and failure alike and a second answer
    // to the same request finds nothing.
    std::optional<ClientKeyPair> key_pair = std::exchange(state.pending_key_pair, std::nullopt);
    if (!key_pair) {
        CLIENT_LOG(Warning, "utility ws client: key exchange missing state", std::nullopt);
        // An answer with no request pending is only warned about, not reported as an error.
        return success();
    }
    auto secret = compute_shared_secret_client(*key_pair, message.publickey);
    if (!secret) {
        return secret.error();
    }
    std::string session_key = derive_session_key(secret.value());
    CLIENT_LOG(Debug, "utility ws client: key exchange successful",
               nlohmann::json({{"encoded_key", redacted(session_key)}}));
    // The schedule of an earlier key goes now, not when the new one is first used.
    state.cipher.reset();
    // Stored where open_encrypted reads it back with network_key_copy.
    network_key_store(std::move(session_key));
    state.session_key_agreed = true;
    // The flag belongs to the caller: only the first agreed key sends the connection event, and
    // later exchanges just replace the key.
    if (!connection_event_sent) {
        // Published after the key so that a thread seeing "connected" finds the key in place.
        ws_connected().store(true, std::memory_order_release);
        send_connection_event(true);
        connection_event_sent = true;
    }
    return success();
}

Status open_encrypted(const EncryptedPayload& message, SessionCipher& cipher) {
    const std::string key = network_key_copy();
    CLIENT_LOG(Debug, "utility ws client: decrypting message",
               nlohmann::json({{"secretkey", redacted(key)}}));
    // A key text equal to kUnknownNetworkKey is treated as no key at all, and nothing is opened.
    if (key == kUnknownNetworkKey) {
        CLIENT_LOG(Error, "utility ws client: decrypt blocked, key not set", std::nullopt);
        return AppError::internal("utility ws client: key not set");
    }
    // The cipher reuses its schedule while this key text stays the same and binds afresh after a
    // new key.
    auto plaintext = cipher.open(message.payload, key);
    if (!plaintext) {
        CLIENT_LOG(Error, "utility ws client: decrypt failed",
                   nlohmann::json({{"error", plaintext.error().display()}}));
        // The error detail only reaches the log; the caller gets a fixed text.
        return AppError::internal("utility ws client: decrypt failed");
    }
    return process_encrypted_message(plaintext.value());
}

}  // namespace

Status handle_message(std::string_view text, ConnectionHandshake& state,
                      bool& connection_event_sent) {
    // The raw frame is handshake data or ciphertext, never a plaintext message.
    // Only the part of a huge frame that the record keeps is copied.
    CLIENT_LOG(Debug, "utility ws client: handling message",
               nlohmann::json({{"message", bounded_detail_text(text)}}));
    auto decoded = decode_utility_ws_message(text);
    if (!decoded) {
        CLIENT_LOG(Warning, "utility ws client: unexpected plaintext message",
                   nlohmann::json({{"error", decoded.error().text}}));
        return AppError::internal("utility ws client: unexpected plaintext message");
    }
    return std::visit(
        [&](const auto& message) -> Status {
            using Message = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Message, ClientIdData>) {
                // A new id replaces one not yet answered.
                state.pending_client_id = message.id;
                return success();
            } else if constexpr (std::is_same_v<Message, DoKeyExchangeData>) {
                return accept_peer_key(message, state, connection_event_sent);
            } else {
                return open_encrypted(message, state.cipher);
            }
        },
        decoded.value());
}

boost::asio::awaitable<void> run_handshake_step(ConnectionHandshake& state,
                                                const FrameSender& send) {
    if (!state.pending_client_id) {
        co_return;
    }
    // A copy, since the pending id is cleared at the end of this step.
    const std::string client_id = *state.pending_client_id;
    // A pending pair means a request was already sent on this connection, and it is not sent
    // again.
    if (!state.pending_key_pair) {
        auto key_pair = generate_client_keypair();
        if (!key_pair) {
            CLIENT_LOG(Warning, "utility ws client: key exchange generation failed",
                       nlohmann::json({{"error", key_pair.error().display()}}));
        } else {
            const Status sent =
                co_await send(build_key_exchange_request(client_id, key_pair.value().public_jwk()));
            if (sent) {
                // Kept only once the request was written, so a failed send leaves no pair for an
                // answer to match.
                state.pending_key_pair = std::move(key_pair).value();
            } else {
                CLIENT_LOG(Warning, "utility ws client: key exchange request failed",
                           nlohmann::json({{"error", sent.error().display()}}));
            }
        }
    }
    // Sent whether or not the key exchange request went out.
    const Status registered =
        co_await send(build_register_message(client_id, utility_app_version()));
    if (!registered) {
        CLIENT_LOG(Warning, "utility ws client: register message failed",
                   nlohmann::json({{"error", registered.error().display()}}));
    }
    // Cleared even when a send failed, so the step does nothing more until another client id
    // arrives.
    state.pending_client_id.reset();
}

}  // namespace vantic
