#pragma once
// The channel cipher: AES-256-GCM envelopes {"iv","tag","encrypted"} under the session key text.

#include <string>
#include <string_view>

#include "app_error.hpp"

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

}  // namespace vantic
