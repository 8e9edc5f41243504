#pragma once
// LOG_BUFFER: the in-memory ring of the newest core log records, oldest first.

#include <cstddef>
#include <vector>

#include "utils/logger/log_record.hpp"

namespace vantic {

inline constexpr std::size_t kLogBufferCapacity = 20'000;

// Appends a record, dropping the oldest ones beyond the capacity.
void append_to_log_buffer(CoreLogRecord record);

// A copy of the ring, oldest first. The lock is held only for the copy.
std::vector<CoreLogRecord> export_logs_snapshot();

}  // namespace vantic
