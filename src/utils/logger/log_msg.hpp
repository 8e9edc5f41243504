#pragma once
// log_msg: the single sink of the core library's log. A call returns at once; the record is
// written by a short task on the core's runtime (synchronously before start-up).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vantic {

enum class CoreLogLevel : std::uint8_t { Info = 0, Error = 1, Warning = 2, Success = 3, Debug = 4, Trace = 5 };

void log_msg(std::string message, std::optional<CoreLogLevel> level = std::nullopt,
             std::optional<nlohmann::json> context = std::nullopt,
             std::optional<std::string> file = std::nullopt,
             std::optional<std::uint32_t> line = std::nullopt);

// What a secret becomes in a log record: its length only, "<redacted N bytes>".
std::string redacted(std::string_view secret);

namespace internal {
// Waits until every record task started so far has written its record (records written
// without a runtime are already written when log_msg returns). Not part of the C interface.
void wait_for_pending_log_records();
}  // namespace internal

}  // namespace vantic

// Logs with the calling module's source path and the line of the call.
#define VANTIC_LOG(source_file, level, message, context)                                        \
    ::vantic::log_msg((message), (level), (context), std::string(source_file),                  \
                      static_cast<std::uint32_t>(__LINE__))
