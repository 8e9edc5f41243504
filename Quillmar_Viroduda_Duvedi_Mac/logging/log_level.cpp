/*
 * Maps each level to the exact text the store keeps and JSON carries, maps that text back by
 * comparing it with every level's text, and gives each level a console emoji. Reading JSON rejects
 * any text that names no level.
 */
#include "log_level.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace quillmar {

std::string_view rawValue(LogLevel level) {
    switch (level) {
        case LogLevel::info:
            return "Info";
        case LogLevel::error:
            return "Error";
        case LogLevel::warning:
            return "Warning";
        case LogLevel::success:
            return "Success";
        case LogLevel::debug:
            return "Debug";
        case LogLevel::trace:
            return "Trace";
    }
    // Reached only for a value outside the enum's cases, which reads as Info.
    return "Info";
}

std::optional<LogLevel> logLevelFromRawValue(std::string_view text) {
    // The comparison is exact and case-sensitive, and the six texts differ, so at most one level
    // matches.
    for (const LogLevel level : kLogLevelAllCases) {
        if (rawValue(level) == text) {
            return level;
        }
    }
    return std::nullopt;
}

std::string_view consoleEmoji(LogLevel level) {
    switch (level) {
        case LogLevel::info:
            return "\u2139\uFE0F";
        case LogLevel::error:
            return "\u274C";
        case LogLevel::warning:
            return "\u26A0\uFE0F";
        case LogLevel::success:
            return "\u2705";
        case LogLevel::debug:
            return "\U0001F50D";
        case LogLevel::trace:
            return "\U0001F50E";
    }
    return "";
}

void to_json(nlohmann::json& json, LogLevel level) {
    json = std::string(rawValue(level));
}

void from_json(const nlohmann::json& json, LogLevel& level) {
    // get_ref already throws type_error when the value is not a string. A string that names no
    // level throws the same kind of error below.
    const auto found = logLevelFromRawValue(json.get_ref<const std::string&>());
    if (!found) {
        throw nlohmann::json::type_error::create(302, "unknown log level", &json);
    }
    level = *found;
}

}  // namespace quillmar
