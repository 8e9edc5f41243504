#pragma once
// The timestamp text of the model's log details ("ts") and of a Bluetooth authentication
// ("bletime"): internet date-time in UTC with whole seconds, e.g. 2026-01-31T12:00:00Z.

#include <chrono>
#include <string>

namespace quillmar {

std::string iso8601Timestamp(std::chrono::system_clock::time_point time);

}  // namespace quillmar
