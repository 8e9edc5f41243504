#pragma once
// DualLogger: the facade's logger in the core. A record that passes the facade's threshold goes
// to the console logger and into the core's own log through log_msg.

#include "utils/logger/env_console_logger.hpp"
#include "utils/logger/facade.hpp"

namespace vantic {

class DualLogger final : public facade::Log {
  public:
    explicit DualLogger(EnvConsoleLogger console) : console_(std::move(console)) {}

    bool enabled(facade::Level level, std::string_view target) const override;
    void log(const facade::Record& record) override;
    void flush() override {}

  private:
    EnvConsoleLogger console_;
};

}  // namespace vantic
