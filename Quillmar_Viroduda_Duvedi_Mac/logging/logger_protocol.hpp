#pragma once
// What a caller of the application's logger sees: the interface and the details a record carries.
// No store behind it (no SQLite), so the model, input, views and shell can take a logger without
// the log store's headers; the logger itself is CoreDataLogger in core_data_logger.hpp.

#include <nlohmann/json.hpp>
#include <string>

#include "log_level.hpp"

namespace quillmar {

// Details of a record: a JSON object of strings, booleans, numbers (or nested values); null
// means "no details".
using LogObject = nlohmann::json;

class LoggerProtocol {
  public:
    virtual ~LoggerProtocol() = default;
    virtual void log(std::string message, LogLevel level, LogObject object = {}) = 0;
    virtual void info(std::string message, LogObject object = {}) = 0;
    virtual void error(std::string message, LogObject object = {}) = 0;
    virtual void warning(std::string message, LogObject object = {}) = 0;
    virtual void success(std::string message, LogObject object = {}) = 0;
    virtual void debug(std::string message, LogObject object = {}) = 0;
    virtual void trace(std::string message, LogObject object = {}) = 0;
};

}  // namespace quillmar
