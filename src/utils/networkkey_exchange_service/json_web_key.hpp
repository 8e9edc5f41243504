#pragma once
// JsonWebKey: an elliptic-curve public key as a JSON Web Key, and the two records the key
// exchange service declares but the utility channel never sends.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantic {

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
    bool operator==(const JsonWebKey&) const = default;
};

}  // namespace vantic
