#pragma once
// Reads the core's log ring the way the application does, through the C export.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv_test {

// Every record exported so far, after the pending record tasks have written theirs.
std::vector<nlohmann::json> core_log_records();

// Marks a point in the log; records() gives only what was written after it.
class CoreLogCursor {
  public:
    CoreLogCursor();
    std::vector<nlohmann::json> records() const;
    // Records with this message (and, when given, this level).
    std::vector<nlohmann::json> with_message(const std::string& message,
                                             const std::string& level = {}) const;
    int count(const std::string& message, const std::string& level = {}) const;
    // Records at warning level or above ("warning", "error").
    std::vector<nlohmann::json> warnings_or_worse() const;

  private:
    std::size_t start_;
};

// The detail object of a record (its "object" text decoded), or null.
nlohmann::json record_detail(const nlohmann::json& record);

}  // namespace qv_test
