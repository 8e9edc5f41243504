#include "utils/websocketclient/event_delivery.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "constants.hpp"
#include "utils/websocketclient/client_log.hpp"

namespace vantic {

std::string connection_event_text(bool connected) {
    // nlohmann's default object keeps keys in ascending order: "data" before "type".
    const nlohmann::json event = {{"type", "connection"}, {"data", {{"connected", connected}}}};
    return event.dump();
}

void send_connection_event(bool connected) {
    CLIENT_LOG(Info, "websocketclient utility ws client: send_connection_event", std::nullopt);
    deliver_utility_event(connection_event_text(connected));
}

Status process_encrypted_message(std::string_view text) {
    // The decrypted text is the user's data: only its size reaches the log.
    CLIENT_LOG(Debug, "utility ws client: processing encrypted message",
               nlohmann::json({{"message", redacted(text)}}));
    deliver_utility_event(text);
    return success();
}

void deliver_utility_event(std::string_view text) {
    const TextCallback callback = utility_event_callback_slot().load(std::memory_order_acquire);
    if (callback == nullptr) {
        CLIENT_LOG(Warning,
                   "websocketclient utility ws client: utility event callback not registered",
                   std::nullopt);
        return;
    }
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        CLIENT_LOG(
            Error, "websocketclient utility ws client: invalid payload for callback",
            nlohmann::json(
                {{"error", fmt::format("nul byte found in provided data at position: {}", nul)}}));
        return;
    }
    // The application may only read the text during the call, so a copy of our own is enough.
    const std::string copy(text);
    if (!callback(copy.c_str())) {
        CLIENT_LOG(Warning,
                   "websocketclient utility ws client: utility event callback returned false",
                   std::nullopt);
    }
}

}  // namespace vantic
