#include "utils/logger/log_export.hpp"

#include <exception>

#include "utils/logger/facade.hpp"
#include "utils/logger/log_buffer.hpp"

namespace vantic {

std::string logs_to_json(const std::vector<CoreLogRecord>& records) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& record : records) {
        nlohmann::ordered_json entry;
        entry["source"] = record.source;
        entry["timestamp"] = record.timestamp;
        entry["level"] = record.level;
        entry["message"] = record.message;
        entry["file"] = record.file;
        entry["lineno"] = record.lineno;
        entry["object"] = record.object ? nlohmann::ordered_json(*record.object) : nullptr;
        array.push_back(std::move(entry));
    }
    // Bytes that are not UTF-8 become U+FFFD rather than losing the whole export.
    return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string export_logs_json() {
    try {
        return logs_to_json(export_logs_snapshot());
    } catch (const std::exception& error) {
        VANTIC_FACADE_ERROR("quilmar_all_vantic", "src/c_interface.cpp",
                            "Failed to serialize vantic logs snapshot: {}", error.what());
        return "[]";
    }
}

}  // namespace vantic
