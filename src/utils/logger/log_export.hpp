#pragma once
// The JSON form of the core's log: an array of records, oldest first.

#include <string>
#include <vector>

#include "utils/logger/log_record.hpp"

namespace vantic {

// Compact JSON array; each record's keys in the order source, timestamp, level, message, file,
// lineno, object. Throws std::bad_alloc (or the JSON library's error) when it cannot be written.
std::string logs_to_json(const std::vector<CoreLogRecord>& records);

// The whole ring as JSON; "[]" (and an error line) when it cannot be written.
std::string export_logs_json();

}  // namespace vantic
