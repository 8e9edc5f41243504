#pragma once
// The one way out for requests to the desktop app: encode, log, hand the text to the core
// library's queue. No reply is awaited; replies come back later as incoming events.

#include <functional>
#include <string>

#include "logger_protocol.hpp"
#include "utility_request.hpp"

namespace quillmar {

// Takes one encoded request text; true when it was accepted for sending.
using UtilityTextSink = std::function<bool(const std::string& text)>;

// Hands the text to utility_ws_send_message as a C string that lives for the call only.
// False when the core library refuses it (not connected, queue full or closed).
bool sendUtilityCString(const std::string& text);

// Encodes {type, data} and hands it to `sink`; true when it was accepted. Logs
// "sendUtilityMessage called" and "utility_ws_send_message result" at debug level with the
// kind and the data keys (never the values), and "Utility payload encoding failed" at error
// level when the request cannot be written. Callers log their own "... not sent" line.
bool sendUtilityMessage(UtilityRequestType type, const UtilityRequestData& data,
                        LoggerProtocol& logger, const UtilityTextSink& sink = sendUtilityCString);

}  // namespace quillmar
