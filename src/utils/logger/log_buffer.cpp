#include "utils/logger/log_buffer.hpp"

#include <deque>
#include <memory_resource>
#include <mutex>
#include <string>

namespace vantic {
namespace {

// A record as the ring keeps it, its texts in the ring's own pool.
struct StoredRecord {
    StoredRecord(const CoreLogRecord& record, std::pmr::memory_resource* pool)
        : source(record.source, pool),
          timestamp(record.timestamp, pool),
          level(record.level, pool),
          message(record.message, pool),
          file(record.file, pool),
          object(record.object.value_or(std::string()), pool),
          lineno(record.lineno),
          has_object(record.object.has_value()) {}

    CoreLogRecord to_record() const {
        return {std::string(source),
                std::string(timestamp),
                std::string(level),
                std::string(message),
                std::string(file),
                lineno,
                has_object ? std::optional<std::string>(std::string(object)) : std::nullopt};
    }

    std::pmr::string source;
    std::pmr::string timestamp;
    std::pmr::string level;
    std::pmr::string message;
    std::pmr::string file;
    std::pmr::string object;
    std::uint32_t lineno;
    bool has_object;
};

// Records are appended by whichever runtime worker runs the record task. Kept in the memory the
// records arrived in, the ring would hold texts from every worker's malloc arena, each arena
// with freed gaps between the records still held that it cannot give back, and the resident
// set would creep up long after the ring is full. The ring copies the texts into a pool of its
// own instead, whose freed blocks the next records reuse. Texts larger than the pool's blocks
// (rare) come from malloc as before.
constexpr std::size_t kLargestPooledText = 4096;

struct LogBuffer {
    std::mutex mutex;
    std::pmr::unsynchronized_pool_resource pool{std::pmr::pool_options{
        .max_blocks_per_chunk = 0, .largest_required_pool_block = kLargestPooledText}};
    std::pmr::deque<StoredRecord> records{&pool};
    std::size_t text_bytes = 0;  // record_text_bytes of all records
};

// Immortal: record tasks may still append while the process exits.
LogBuffer& log_buffer() {
    static auto* buffer = new LogBuffer;
    return *buffer;
}

std::size_t stored_text_bytes(const StoredRecord& record) {
    return record.source.size() + record.timestamp.size() + record.level.size() +
           record.message.size() + record.file.size() + record.object.size();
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
    buffer.records.emplace_back(record, &buffer.pool);
    buffer.text_bytes += bytes;
    while (buffer.records.size() > kLogBufferCapacity || buffer.text_bytes > kLogBufferByteBudget) {
        buffer.text_bytes -= stored_text_bytes(buffer.records.front());
        buffer.records.pop_front();
    }
}

std::vector<CoreLogRecord> export_logs_snapshot() {
    auto& buffer = log_buffer();
    std::lock_guard lock(buffer.mutex);
    std::vector<CoreLogRecord> copy;
    copy.reserve(buffer.records.size());
    for (const StoredRecord& record : buffer.records) {
        copy.push_back(record.to_record());
    }
    return copy;
}

}  // namespace vantic
