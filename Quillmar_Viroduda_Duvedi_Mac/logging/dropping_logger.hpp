#pragma once
// A logger that drops every record: for measurements and fuzzing of code that logs, where only
// that code's own work should count.

#include "logger_protocol.hpp"

namespace quillmar {

class DroppingLogger final : public LoggerProtocol {
  public:
    void log(std::string, LogLevel, LogObject) override {}
    void info(std::string, LogObject) override {}
    void error(std::string, LogObject) override {}
    void warning(std::string, LogObject) override {}
    void success(std::string, LogObject) override {}
    void debug(std::string, LogObject) override {}
    void trace(std::string, LogObject) override {}
};

}  // namespace quillmar
