#pragma once
// The passphrase cipher of vault item texts: Base64 of "Salted__", an 8-byte salt and the
// AES-256-CBC ciphertext (PKCS#7 padding), key and IV derived from passphrase and salt by
// chained MD5 digests with one iteration. This is the salted format that the common
// command-line tools and CryptoJS's passphrase mode read and write.
//
// Pure functions: no state, no logging; every failure gives nothing and the caller decides
// what to report. Safe to call from any thread at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "secure_bytes.hpp"

namespace quillmar {

// Plaintext of an encrypted text, or nothing (bad Base64, missing header, wrong passphrase or
// padding, plaintext not UTF-8).
std::optional<std::string> cryptoJSDecrypt(std::string_view text, std::string_view passphrase);

// Encrypted text ("U2FsdGVk..."), with a fresh random salt each call; nothing on failure.
std::optional<std::string> cryptoJSEncrypt(std::string_view plaintext, std::string_view passphrase);

struct DerivedKeyAndIV {
    SecureBytes key;
    SecureBytes iv;
};

// The MD5 bytes-to-key derivation with one iteration: D1 = MD5(passphrase, salt),
// Di = MD5(Di-1, passphrase, salt), key then IV taken from D1 D2 D3...
std::optional<DerivedKeyAndIV> deriveKeyAndIV(std::span<const std::uint8_t> passphrase,
                                              std::span<const std::uint8_t> salt,
                                              std::size_t keyLength, std::size_t ivLength);

enum class CipherOperation : int { encrypt = 0, decrypt = 1 };

// AES-CBC with PKCS#7 padding; the key length (16, 24 or 32 bytes) picks AES-128/192/256 and
// the IV must be 16 bytes.
std::optional<SecureBytes> aesCBC(std::span<const std::uint8_t> input,
                                  std::span<const std::uint8_t> key,
                                  std::span<const std::uint8_t> iv, CipherOperation operation);

}  // namespace quillmar
