#pragma once
// One stored application log record (a row of the LogEntry table).

#include <cstdint>
#include <optional>
#include <string>

#include "log_timestamp.hpp"

namespace quillmar {

struct LogEntry {
    std::optional<std::string> id;  // a random UUID, e.g. "3F2504E0-4F89-41D3-9A0C-0305E82C3301"
    std::optional<std::string> message;
    std::optional<std::string> level;  // a LogLevel raw value
    std::optional<LogDate> timestamp;
    std::int64_t sequenceNumber = 0;
    std::optional<std::string> objectData;  // the details as UTF-8 JSON text

    bool operator==(const LogEntry&) const = default;
};

}  // namespace quillmar
