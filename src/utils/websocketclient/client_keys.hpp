#pragma once
// The client's ephemeral P-256 key pair, the shared secret and the session key derivation.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app_error.hpp"
#include "utils/networkkey_exchange_service/json_web_key.hpp"

namespace vantic {

// The ephemeral key state of one key exchange. The private key never leaves the process.
class ClientKeyPair {
public:
    struct PrivateKey;  // OpenSSL key, owned
    ClientKeyPair(std::shared_ptr<PrivateKey> key, JsonWebKey public_jwk);
    const JsonWebKey& public_jwk() const { return public_jwk_; }
    const PrivateKey& private_key() const { return *key_; }

private:
    std::shared_ptr<PrivateKey> key_;
    JsonWebKey public_jwk_;
};

Result<ClientKeyPair> generate_client_keypair();
// The 32-byte X coordinate of the ECDH result with the peer's key.
Result<std::vector<std::uint8_t>> compute_shared_secret_client(const ClientKeyPair& client,
                                                              const JsonWebKey& peer);
// The session key text: base64url (no padding) of SHA-256 of the shared secret.
std::string derive_session_key(std::span<const std::uint8_t> shared_secret);

}  // namespace vantic
