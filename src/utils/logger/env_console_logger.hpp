#pragma once
// The console logger behind DualLogger: a default level filter plus per-module filters matched
// against the start of a record's target, and one line per record on standard error in the
// usual shape "[<RFC 3339 UTC time> <LEVEL> <target>] <message>".

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "utils/logger/facade.hpp"

namespace vantic {

class EnvConsoleLogger {
  public:
    struct ModuleFilter {
        std::string module;
        facade::LevelFilter filter;
    };

    EnvConsoleLogger(facade::LevelFilter default_filter, std::vector<ModuleFilter> modules);

    // The longest module name that starts the target decides; otherwise the default filter.
    bool enabled(facade::Level level, std::string_view target) const;
    // Writes the record's line to standard error when enabled.
    void log(const facade::Record& record) const;

    static std::string format_line(const facade::Record& record,
                                   std::chrono::system_clock::time_point when, bool coloured);

  private:
    facade::LevelFilter default_filter_;
    std::vector<ModuleFilter> modules_;  // longest name first
    bool coloured_;
};

// The console logger of the core: default error, "reqwest" and "tokio-tungstenite" at error.
EnvConsoleLogger build_core_console_logger();

}  // namespace vantic
