#pragma once
// JsonWebKey: an elliptic-curve public key as a JSON Web Key, and the two records the key
// exchange service declares but the utility channel never sends.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantic {

namespace strict_json {
class ValueSource;
}

struct JsonWebKey {
    std::string kty;
    std::string crv;
    std::string x;
    std::string y;
    bool ext = false;
    std::optional<std::vector<std::string>> key_ops;
    std::optional<std::string> alg;

    // All seven members, the empty optional ones as null (keys written in ascending order).
    nlohmann::json to_json() const;
    // Whether the labels name what the channel agrees on: an elliptic-curve key on P-256.
    bool labels_p256_ec_key() const { return kty == "EC" && crv == "P-256"; }
    bool operator==(const JsonWebKey&) const = default;
};

// Reads a received key strictly: "kty", "crv", "x", "y" and "ext" required, "key_ops" and "alg"
// absent or null for none, other members skipped; or the array of all seven in this order.
JsonWebKey read_json_web_key(strict_json::ValueSource& source);

// A server key converted to its uncompressed SEC 1 point.
struct ConvertedServerKey {
    std::vector<std::uint8_t> public_point;
};

// A shared secret together with the connection it belongs to.
struct SecretWithClientId {
    std::string client_id;
    std::vector<std::uint8_t> shared_secret;
};

}  // namespace vantic
