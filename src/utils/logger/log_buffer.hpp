#pragma once
// LOG_BUFFER: the in-memory ring of the newest core log records, oldest first.

#include <cstddef>
#include <vector>

#include "utils/logger/log_record.hpp"

namespace vantic {

inline constexpr std::size_t kLogBufferCapacity = 20'000;
// The ring also holds at most this much record text (record_text_bytes summed).
inline constexpr std::size_t kLogBufferByteBudget = 64 * 1024 * 1024;

// The text a record holds: the lengths of its texts.
std::size_t record_text_bytes(const CoreLogRecord& record);

// The text of all records in the ring.
std::size_t log_buffer_text_bytes();

// Appends a record, dropping the oldest ones beyond the capacity or the byte budget.
void append_to_log_buffer(CoreLogRecord record);

// A copy of the ring, oldest first. The lock is held only for the copy.
std::vector<CoreLogRecord> export_logs_snapshot();

}  // namespace vantic
