#include "utils/logger/log_buffer.hpp"

#include <deque>
#include <mutex>

namespace vantic {
namespace {

struct LogBuffer {
    std::mutex mutex;
    std::deque<CoreLogRecord> records;
};

// Immortal: record tasks may still append while the process exits.
LogBuffer& log_buffer() {
    static auto* buffer = new LogBuffer;
    return *buffer;
}

}  // namespace

void append_to_log_buffer(CoreLogRecord record) {
    auto& buffer = log_buffer();
    std::lock_guard lock(buffer.mutex);
    buffer.records.push_back(std::move(record));
    while (buffer.records.size() > kLogBufferCapacity) {
        buffer.records.pop_front();
    }
}

std::vector<CoreLogRecord> export_logs_snapshot() {
    auto& buffer = log_buffer();
    std::lock_guard lock(buffer.mutex);
    return {buffer.records.begin(), buffer.records.end()};
}

}  // namespace vantic
