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

// Seals `plaintext` under the base64url session key; returns the envelope's compact JSON text.
Result<std::string> network_encrypt(std::string_view plaintext, std::string_view key_text);
// Opens the envelope text under the base64url session key; returns the plaintext.
Result<std::string> network_decrypt(std::string_view envelope_text, std::string_view key_text);

}  // namespace vantic
