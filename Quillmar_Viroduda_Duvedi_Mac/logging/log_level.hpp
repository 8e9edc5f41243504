#pragma once
// Severity of an application log record. The raw value is what the store keeps and what level
// filters compare against (exact, case-sensitive text).

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace quillmar {

enum class LogLevel : std::uint8_t { info, error, warning, success, debug, trace };

// Every level, in declaration order.
inline constexpr std::array<LogLevel, 6> kLogLevelAllCases = {LogLevel::info,    LogLevel::error,
                                                              LogLevel::warning, LogLevel::success,
                                                              LogLevel::debug,   LogLevel::trace};

// "Info", "Error", "Warning", "Success", "Debug" or "Trace".
std::string_view rawValue(LogLevel level);

// The level whose raw value is exactly `text`; "info", "INFO" or "" give none.
std::optional<LogLevel> logLevelFromRawValue(std::string_view text);

// The emoji that precedes a console line of this level.
std::string_view consoleEmoji(LogLevel level);

// In JSON a level is its raw value; reading an unknown text throws nlohmann::json::type_error.
void to_json(nlohmann::json& json, LogLevel level);
void from_json(const nlohmann::json& json, LogLevel& level);

}  // namespace quillmar
