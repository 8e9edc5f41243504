/*
 * Filters records by level and target and writes one formatted line per record to standard error.
 * The constructor sorts the module filters longest name first, so enabled can stop at the first
 * prefix match; whether to colour is decided once, at construction. log checks enabled, then
 * formats the line at the current time and hands it to write_console.
 */
#include "utils/logger/env_console_logger.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <ctime>

#include "utils/logger/console_output.hpp"

namespace vantic {
namespace {

bool passes(facade::Level level, facade::LevelFilter filter) {
    // Smaller numbers are more severe: Debug (4) fails an Info (3) filter, and Off (0) passes
    // nothing.
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

std::string_view level_label(facade::Level level) {
    switch (level) {
        case facade::Level::Error:
            return "ERROR";
        case facade::Level::Warn:
            return "WARN";
        case facade::Level::Info:
            return "INFO";
        case facade::Level::Debug:
            return "DEBUG";
        case facade::Level::Trace:
            return "TRACE";
    }
    return "ERROR";
}

std::string_view level_style(facade::Level level) {
    switch (level) {
        case facade::Level::Error:
            // Errors are bold red, a style with no ansi constant.
            return "\x1b[1;31m";
        case facade::Level::Warn:
            return ansi::kYellow;
        case facade::Level::Info:
            return ansi::kGreen;
        case facade::Level::Debug:
            return ansi::kBlue;
        case facade::Level::Trace:
            return ansi::kCyan;
    }
    return ansi::kReset;
}

std::string rfc3339_utc_seconds(std::chrono::system_clock::time_point when) {
    const std::time_t time = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&time, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace

EnvConsoleLogger::EnvConsoleLogger(facade::LevelFilter default_filter,
                                   std::vector<ModuleFilter> modules)
    : default_filter_(default_filter),
      modules_(std::move(modules)),
      coloured_(console_supports_colours(ConsoleStream::Stderr)) {
    // stable_sort keeps the given order among names of equal length, so of duplicate names the
    // first one listed wins.
    std::stable_sort(modules_.begin(), modules_.end(), [](const auto& a, const auto& b) {
        return a.module.size() > b.module.size();
    });
}

bool EnvConsoleLogger::enabled(facade::Level level, std::string_view target) const {
    for (const auto& module : modules_) {
        // This is a plain byte prefix: "reqwest" also matches a target such as "reqwest_x".
        if (target.starts_with(module.module)) {
            return passes(level, module.filter);
        }
    }
    return passes(level, default_filter_);
}

std::string EnvConsoleLogger::format_line(const facade::Record& record,
                                          std::chrono::system_clock::time_point when,
                                          bool coloured) {
    // The label is padded to five columns so that every label lines up.
    const std::string label = fmt::format("{:<5}", level_label(record.level));
    std::string head = rfc3339_utc_seconds(when) + " ";
    head += coloured ? std::string(level_style(record.level)) + label + std::string(ansi::kReset)
                     : label;
    // An empty target adds no space before the closing bracket.
    if (!record.target.empty()) {
        head += " ";
        head += record.target;
    }
    if (coloured) {
        const std::string open = std::string(ansi::kDim) + "[" + std::string(ansi::kReset);
        const std::string close = std::string(ansi::kDim) + "]" + std::string(ansi::kReset);
        // Only the brackets are dimmed, each followed by a reset, so the dim never reaches the
        // head or the message.
        return open + head + close + " " + record.message + "\n";
    }
    return "[" + head + "] " + record.message + "\n";
}

void EnvConsoleLogger::log(const facade::Record& record) const {
    if (!enabled(record.level, record.target)) {
        return;
    }
    write_console(ConsoleStream::Stderr,
                  format_line(record, std::chrono::system_clock::now(), coloured_));
}

EnvConsoleLogger build_core_console_logger() {
    // With the default also at Error, only error records pass, both for these modules and for any
    // other target.
    return EnvConsoleLogger(facade::LevelFilter::Error,
                            {{"reqwest", facade::LevelFilter::Error},
                             {"tokio-tungstenite", facade::LevelFilter::Error}});
}

}  // namespace vantic
