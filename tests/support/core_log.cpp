/*
 * Reads the library's log records through its C JSON export, and lets a test look only at records
 * written after a chosen point. Each call fetches the whole export again. It first waits for
 * pending log work, so records from queued tasks are included.
 */
#include "support/core_log.hpp"

#include "quillmar_vantic.h"
#include "utils/logger/log_msg.hpp"

namespace qv_test {

std::vector<nlohmann::json> core_log_records() {
    vantic::internal::wait_for_pending_log_records();
    char* exported = quillmar_vantic_export_logs_json();
    // The export is a JSON array of records, and its text is freed with the library's own function
    // after parsing.
    const auto records = nlohmann::json::parse(exported);
    quillmar_vantic_free_cstring(exported);
    return records.get<std::vector<nlohmann::json>>();
}

// Stores how many records exist now. records() skips that many, and returns nothing when the
// export holds no more than that.
CoreLogCursor::CoreLogCursor() : start_(core_log_records().size()) {}

std::vector<nlohmann::json> CoreLogCursor::records() const {
    auto all = core_log_records();
    if (start_ >= all.size()) {
        return {};
    }
    return {all.begin() + static_cast<std::ptrdiff_t>(start_), all.end()};
}

std::vector<nlohmann::json> CoreLogCursor::with_message(const std::string& message,
                                                        const std::string& level) const {
    std::vector<nlohmann::json> matching;
    for (auto& record : records()) {
        // An empty level matches records of any level.
        if (record["message"] == message && (level.empty() || record["level"] == level)) {
            matching.push_back(record);
        }
    }
    return matching;
}

int CoreLogCursor::count(const std::string& message, const std::string& level) const {
    return static_cast<int>(with_message(message, level).size());
}

std::vector<nlohmann::json> CoreLogCursor::warnings_or_worse() const {
    std::vector<nlohmann::json> matching;
    for (auto& record : records()) {
        if (record["level"] == "warning" || record["level"] == "error") {
            matching.push_back(record);
        }
    }
    return matching;
}

// "object" holds JSON as text, so it is parsed a second time; a missing or null field gives a null
// value.
nlohmann::json record_detail(const nlohmann::json& record) {
    if (!record.contains("object") || record["object"].is_null()) {
        return nullptr;
    }
    return nlohmann::json::parse(record["object"].get<std::string>());
}

}  // namespace qv_test
