/*
 * Reads a JsonWebKey from strict JSON through a table of its seven members and writes it back as a
 * JSON object; read_json_web_key hands that table to strict_json::read_record, and to_json emits
 * the same seven names.
 */
#include "utils/networkkey_exchange_service/json_web_key.hpp"

#include "utils/common/strict_json.hpp"

namespace vantic {
namespace {

using strict_json::ValueSource;

// A JSON null counts as absent here, so "alg": null and a missing "alg" both leave the member
// empty.
std::optional<std::string> read_optional_string(ValueSource& source) {
    if (source.read_null_as_absent()) {
        return std::nullopt;
    }
    return source.read_string(strict_json::kExpectString);
}

std::optional<std::vector<std::string>> read_optional_string_list(ValueSource& source) {
    if (source.read_null_as_absent()) {
        return std::nullopt;
    }
    return source.read_string_list();
}

// Each entry names a member, says whether it may be absent (only key_ops and alg may) and gives
// the reader that fills it.
const strict_json::RecordShape<JsonWebKey, 7> kJsonWebKeyShape{
    "struct JsonWebKey",
    "struct JsonWebKey with 7 elements",
    {{
        {"kty", false,
         [](ValueSource& s, JsonWebKey& k) { k.kty = s.read_string(strict_json::kExpectString); }},
        {"crv", false,
         [](ValueSource& s, JsonWebKey& k) { k.crv = s.read_string(strict_json::kExpectString); }},
        {"x", false,
         [](ValueSource& s, JsonWebKey& k) { k.x = s.read_string(strict_json::kExpectString); }},
        {"y", false,
         [](ValueSource& s, JsonWebKey& k) { k.y = s.read_string(strict_json::kExpectString); }},
        {"ext", false,
         [](ValueSource& s, JsonWebKey& k) { k.ext = s.read_bool(strict_json::kExpectBool); }},
        {"key_ops", true,
         [](ValueSource& s, JsonWebKey& k) { k.key_ops = read_optional_string_list(s); }},
        {"alg", true, [](ValueSource& s, JsonWebKey& k) { k.alg = read_optional_string(s); }},
    }},
};

}  // namespace

nlohmann::json JsonWebKey::to_json() const {
    nlohmann::json object = nlohmann::json::object();
    object["kty"] = kty;
    object["crv"] = crv;
    object["x"] = x;
    object["y"] = y;
    object["ext"] = ext;
    // An empty optional is written as null rather than left out, so the object always has all
    // seven keys.
    object["key_ops"] = key_ops ? nlohmann::json(*key_ops) : nlohmann::json(nullptr);
    object["alg"] = alg ? nlohmann::json(*alg) : nlohmann::json(nullptr);
    return object;
}

JsonWebKey read_json_web_key(strict_json::ValueSource& source) {
    return strict_json::read_record(source, kJsonWebKeyShape);
}

}  // namespace vantic
