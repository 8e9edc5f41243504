/*
 * Sends one application text as an encrypted frame. It logs a redacted, character-safe preview,
 * then takes a copy of the session key and refuses while the key is still the unknown sentinel. It
 * then seals the text with the connection's cipher and writes the resulting frame through the
 * caller's sender. Each failure is returned as a Status; none is thrown.
 */
#include "utils/websocketclient/outbound_send.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "constants.hpp"
#include "utils/network_encrypt_decrypt/network_encrypt_decrypt.hpp"
#include "utils/websocketclient/client_log.hpp"
#include "utils/websocketclient/wire_messages.hpp"

namespace vantic {
namespace {

constexpr std::size_t kPreviewBytes = 120;

// UTF-8 continuation bytes have the form 10xxxxxx.
bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

// serve_outbound compares against this exact error to drop the text and keep the connection open.
AppError outbound_key_not_set_error() {
    return AppError::internal("utility ws client: key not set");
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    // text[end] is in range because text is longer than max_bytes. For "aé" (61 C3 A9) with
    // max_bytes 2, byte A9 is a continuation, end drops to 1, and the result is "a".
    std::size_t end = max_bytes;
    // A character that straddles the cut is left out whole.
    while (end > 0 && is_continuation(text[end])) {
        --end;
    }
    return text.substr(0, end);
}

boost::asio::awaitable<Status> send_outbound_message(std::string_view text, SessionCipher& cipher,
                                                     const FrameSender& send) {
    CLIENT_LOG(Debug, "utility ws client: send_outbound_message called",
               nlohmann::json({{"payload_preview", redacted(utf8_prefix(text, kPreviewBytes))}}));
    // The key is copied once, so the same value is both checked and used for sealing.
    const std::string key = network_key_copy();
    if (key == kUnknownNetworkKey) {
        CLIENT_LOG(Error, "utility ws client: outbound blocked, key not set", std::nullopt);
        co_return outbound_key_not_set_error();
    }
    auto envelope = cipher.seal(text, key);
    if (!envelope) {
        co_return envelope.error();
    }
    const Status sent = co_await send(build_encrypted_frame(envelope.value()));
    if (!sent) {
        co_return sent.error();
    }
    CLIENT_LOG(Debug, "utility ws client: send_outbound_message sent successfully", std::nullopt);
    co_return success();
}

}  // namespace vantic
