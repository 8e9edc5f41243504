// The C entry points of the utility channel: queueing a message and registering the event
// callback.

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "constants.hpp"
#include "quillmar_vantic.h"
#include "utils/websocketclient/client_log.hpp"
#include "utils/websocketclient/outbound_queue.hpp"
#include "utils/common/utf8_check.hpp"
#include "utils/websocketclient/utility_client.hpp"

namespace {

bool queue_message(const char* json) {
    using vantic::PushResult;
    if (json == nullptr) {
        CLIENT_LOG(Warning, "utility ws client: send failed, payload is null", std::nullopt);
        return false;
    }
    if (!vantic::ws_connected().load(std::memory_order_acquire)) {
        CLIENT_LOG(Warning, "utility ws client: send failed, not connected", std::nullopt);
        return false;
    }
    const std::string_view bytes(json);
    if (const auto error = vantic::utf8_error(bytes)) {
        CLIENT_LOG(Warning, "utility ws client: send failed, invalid utf8",
                   nlohmann::json({{"error", *error}}));
        return false;
    }
    std::string copy(bytes);
    vantic::OutboundQueue* queue = vantic::outbound_sender();
    if (queue == nullptr) {
        CLIENT_LOG(Warning, "utility ws client: send failed, sender unavailable", std::nullopt);
        return false;
    }
    switch (queue->try_push(std::move(copy))) {
        case PushResult::Queued:
            CLIENT_LOG(Info, "utility ws client: message queued successfully", std::nullopt);
            return true;
        case PushResult::Full:
            CLIENT_LOG(Warning, "utility ws client: send failed, channel full",
                       nlohmann::json({{"error", "no available capacity"}}));
            return false;
    }
    return false;
}

}  // namespace

extern "C" bool utility_ws_send_message(const char* json) {
    try {
        return queue_message(json);
    } catch (const std::exception&) {
        // Nothing may unwind into the caller's C frames; the text is simply not queued.
        return false;
    }
}

namespace {

void register_callback(quillmar_vantic_text_callback callback) {
    CLIENT_LOG(Debug, "utility ws client: registering utility event callback", std::nullopt);
    if (callback == nullptr) {
        CLIENT_LOG(Warning, "utility event callback is null; not registered", std::nullopt);
        return;
    }
    if (!vantic::set_callback_once(vantic::utility_event_callback_slot(), callback)) {
        CLIENT_LOG(Warning, "utility event callback already registered", std::nullopt);
        return;
    }
    CLIENT_LOG(Info, "utility event callback registered successfully", std::nullopt);
    if (vantic::ws_connected().load(std::memory_order_acquire)) {
        // The channel came up before anyone listened, so its "connected" went nowhere.
        CLIENT_LOG(Info,
                   "utility ws client: replaying connection event after callback registration",
                   std::nullopt);
        vantic::schedule_connection_event_replay();
    }
}

}  // namespace

extern "C" void register_utility_event_callback(quillmar_vantic_text_callback callback) {
    try {
        register_callback(callback);
    } catch (const std::exception&) {
        // Out of memory while logging: nothing may unwind into the caller's C frames.
    }
}
