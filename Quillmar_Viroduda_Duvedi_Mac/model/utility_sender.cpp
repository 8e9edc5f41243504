/*
 * Sends a request to the core library. sendUtilityMessage logs the kind and the comma-joined data
 * keys, encodes the request and passes the text to a sink. The default sink is sendUtilityCString,
 * which refuses a text holding a NUL before calling utility_ws_send_message.
 */
#include "utility_sender.hpp"

#include "quillmar_vantic.h"

namespace quillmar {

bool sendUtilityCString(const std::string& text) {
    // A C string ends at the first NUL: a text holding one would reach the core cut short.
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    return utility_ws_send_message(text.c_str());
}

bool sendUtilityMessage(UtilityRequestType type, const UtilityRequestData& data,
                        LoggerProtocol& logger, const UtilityTextSink& sink) {
    const std::string rawType(rawValue(type));
    // Keys come from a std::map, so they are joined in sorted order: data {"url","id"} logs
    // "id,url". Values never enter the log.
    std::string dataKeys;
    bool first = true;
    for (const auto& [key, value] : data) {
        if (!first) {
            dataKeys.push_back(',');
        }
        dataKeys += key;
        first = false;
    }
    logger.debug("sendUtilityMessage called", {{"type", rawType}, {"dataKeys", dataKeys}});

    auto text = encodeUtilityRequest(type, data);
    if (!text) {
        logger.error("Utility payload encoding failed", {{"error", text.error().description}});
        return false;
    }
    const bool sent = sink(text.value());
    logger.debug("utility_ws_send_message result", {{"type", rawType}, {"sent", sent}});
    return sent;
}

}  // namespace quillmar
