#pragma once
// One record of the core's log: what a log_msg call hands to its task, and what the ring keeps.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "utils/logger/log_msg.hpp"

namespace vantic {

struct CoreLogRequest {
    std::string message;
    std::string file;
    std::uint32_t line = 0;
    CoreLogLevel level = CoreLogLevel::Info;
    std::optional<nlohmann::json> context;
};

// Fields in their export order.
struct CoreLogRecord {
    std::string source;
    std::string timestamp;
    std::string level;
    std::string message;
    std::string file;
    std::uint32_t lineno = 0;
    std::optional<std::string> object;  // the context as compact JSON

    bool operator==(const CoreLogRecord&) const = default;
};

// "info", "error", ... as records name the level.
std::string_view level_name(CoreLogLevel level);
// The bracketed upper-case name padded to 10 characters, e.g. "[INFO]    ".
std::string_view level_tag(CoreLogLevel level);

// Local time as "YYYY-MM-DD HH:MM:SS.mmm".
std::string format_local_timestamp(std::chrono::system_clock::time_point when);

}  // namespace vantic
