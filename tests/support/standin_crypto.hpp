#pragma once
// The desktop app's side of the channel cryptography, written straight on OpenSSL so that the
// tests check the client against an independent implementation: P-256 ECDH with keys as JSON
// Web Key coordinates, the SHA-256 session key, and AES-256-GCM envelopes.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv_test {

using Bytes = std::vector<std::uint8_t>;

std::string base64_standard(const Bytes& bytes);
std::optional<Bytes> base64_standard_decode(std::string_view text);
std::string base64url_unpadded(const Bytes& bytes);
std::optional<Bytes> base64url_unpadded_decode(std::string_view text);

class StandinKeyPair {
  public:
    StandinKeyPair();  // a fresh P-256 key
    ~StandinKeyPair();
    StandinKeyPair(StandinKeyPair&&) noexcept;
    StandinKeyPair& operator=(StandinKeyPair&&) noexcept;

    // {"alg":null,"crv":"P-256","ext":true,"key_ops":[...],"kty":"EC","x":..,"y":..}
    nlohmann::json public_jwk() const;
    // The session key text (base64url of SHA-256 of the ECDH X coordinate), or nothing when
    // the peer's coordinates do not make a point of the curve.
    std::optional<std::string> session_key_with(const nlohmann::json& peer_jwk) const;

  private:
    struct Key;
    std::unique_ptr<Key> key_;
};

inline constexpr std::string_view kChannelAad = "nvn";

// The envelope text {"encrypted","iv","tag"} of `plaintext` under the session key text.
std::string seal_envelope(std::string_view plaintext, std::string_view session_key,
                          std::string_view aad = kChannelAad);
// The plaintext, or nothing when the envelope does not open.
std::optional<std::string> open_envelope(std::string_view envelope, std::string_view session_key);

}  // namespace qv_test
