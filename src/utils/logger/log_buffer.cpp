#include "utils/logger/log_buffer.hpp"

#include <deque>
#include <mutex>

namespace vantic {
namespace {

struct LogBuffer {
    std::mutex mutex;
    std::deque<CoreLogRecord> records;
    std::size_t text_bytes = 0;  // record_text_bytes of all records
};

// Immortal: record tasks may still append while the process exits.
LogBuffer& log_buffer() {
    static auto* buffer = new LogBuffer;
    return *buffer;
}

}  // namespace

std::size_t record_text_bytes(const CoreLogRecord& record) {
    return record.source.size() + record.timestamp.size() + record.level.size() +
           record.message.size() + record.file.size() + (record.object ? record.object->size() : 0);
}

std::size_t log_buffer_text_bytes() {
    auto& buffer = log_buffer();
    std::lock_guard lock(buffer.mutex);
    return buffer.text_bytes;
}

void append_to_log_buffer(CoreLogRecord record) {
    const std::size_t bytes = record_text_bytes(record);
    auto& buffer = log_buffer();
    std::lock_guard lock(buffer.mutex);
    buffer.records.push_back(std::move(record));
    buffer.text_bytes += bytes;
    while (buffer.records.size() > kLogBufferCapacity || buffer.text_bytes > kLogBufferByteBudget) {
        buffer.text_bytes -= record_text_bytes(buffer.records.front());
        buffer.records.pop_front();
    }
}

std::vector<CoreLogRecord> export_logs_snapshot() {
    auto& buffer = log_buffer();
    std::lock_guard lock(buffer.mutex);
    return {buffer.records.begin(), buffer.records.end()};
}

}  // namespace vantic
