#pragma once
// Where the utility client's log records come from.

#include <string_view>

#include "utils/logger/log_msg.hpp"

namespace vantic {

inline constexpr std::string_view kClientLogFile = "src/utils/websocketclient";
inline constexpr std::string_view kClientFacadeTarget =
    "quilmar_all_vantic::utils::websocketclient";

}  // namespace vantic

// A record of the client through log_msg; `context` is a JSON detail object or std::nullopt.
#define CLIENT_LOG(level, message, context) \
    VANTIC_LOG(::vantic::kClientLogFile, ::vantic::CoreLogLevel::level, message, context)
