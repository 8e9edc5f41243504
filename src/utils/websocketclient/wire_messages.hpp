#pragma once
// The messages of the utility channel: strict decoding of what the desktop app sends and the
// compact texts the client sends.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app_error.hpp"
#include "utils/networkkey_exchange_service/json_web_key.hpp"

namespace vantic {

struct ClientIdData {
    std::string id;
};
struct DoKeyExchangeData {
    JsonWebKey publickey;
};
struct EncryptedPayload {
    std::string payload;
};

using UtilityWsMessage = std::variant<ClientIdData, DoKeyExchangeData, EncryptedPayload>;

// A decoding error's text: the reader's message and " at line {} column {}".
struct WireDecodeError {
    std::string text;
};

Result<UtilityWsMessage, WireDecodeError> decode_utility_ws_message(std::string_view text);

// Outgoing frames, compact, members in ascending key order.
std::string build_key_exchange_request(std::string_view client_id, const JsonWebKey& public_key);
std::string build_register_message(std::string_view client_id,
                                   const std::optional<std::string>& version);
std::string build_encrypted_frame(std::string_view envelope_text);

}  // namespace vantic
