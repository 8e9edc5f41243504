#pragma once
// The channel cipher: AES-256-GCM envelopes {"iv","tag","encrypted"} under the session key text.

#include <optional>
#include <string>
#include <string_view>

#include "app_error.hpp"
#include "utils/common/openssl_handles.hpp"

namespace vantic {

// The cipher envelope, members declared in this order.
struct NetworkEncryptedPayload {
    std::string iv;
    std::string tag;
    std::string encrypted;
};

// Reads a cipher envelope strictly (all three members required, others skipped, duplicates
// refused); the error is the reader's text with its position.
Result<NetworkEncryptedPayload, std::string> decode_network_encrypted_payload(
    std::string_view text);

// Seals `plaintext` under the base64url session key; returns the envelope's compact JSON text.
Result<std::string> network_encrypt(std::string_view plaintext, std::string_view key_text);
// Opens the envelope text under the base64url session key; returns the plaintext.
Result<std::string> network_decrypt(std::string_view envelope_text, std::string_view key_text);

// network_encrypt and network_decrypt with the key schedule kept between calls: the cipher
// contexts are bound when a key text is first used and reused while the same key text comes
// (the same records, results and errors as those functions). Another key text binds afresh, so
// nothing is ever sealed or opened under an earlier key. reset() and the destructor free the
// contexts, which wipes the key schedule, and wipe the kept key text. One thread at a time.
class SessionCipher {
  public:
    SessionCipher() = default;
    ~SessionCipher();
    SessionCipher(const SessionCipher&) = delete;
    SessionCipher& operator=(const SessionCipher&) = delete;

    Result<std::string> seal(std::string_view plaintext, std::string_view key_text);
    Result<std::string> open(std::string_view envelope_text, std::string_view key_text);
    void reset() noexcept;
    // A key schedule is held.
    bool bound() const noexcept;

  private:
    // Binds both directions to `key_text` unless already bound to it; the error is the one the
    // one-shot function of that direction reports.
    std::optional<AppError> bind(std::string_view key_text, bool sealing);

    openssl::CipherCtxPtr seal_ctx_;
    openssl::CipherCtxPtr open_ctx_;
    std::string bound_key_;
};

}  // namespace vantic
