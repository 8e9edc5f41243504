#pragma once
// A small logging facade: one installed logger and a global level threshold (off until start-up
// sets it). Records below the threshold are dropped at the call site.

#include <atomic>
#include <cstdint>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>

namespace vantic::facade {

// Severity, most severe first; a filter lets a record through when record level <= filter.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };
enum class LevelFilter : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Record {
    Level level;
    std::string_view target;              // e.g. "quilmar_all_vantic::utils::websocketclient"
    std::optional<std::string_view> file;  // source file of the call, when known
    std::optional<std::uint32_t> line;
    std::string message;  // the formatted arguments
};

class Log {
public:
    virtual ~Log() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void log(const Record& record) = 0;
    virtual void flush() = 0;
};

void set_max_level(LevelFilter filter);
LevelFilter max_level();
inline bool level_passes(Level level) { return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(max_level()); }

// Installs the one logger (it must live for the rest of the process). On a second call the
// logger is not installed and the error's text "SetLoggerError(())" is returned.
std::optional<std::string> set_logger(Log* logger);

// Hands a record to the installed logger, if any and if it is enabled.
void dispatch(const Record& record);

}  // namespace vantic::facade

#define VANTIC_FACADE_LOG(lvl, target, file, ...)                                                \
    do {                                                                                        \
        if (::vantic::facade::level_passes(lvl)) {                                              \
            ::vantic::facade::dispatch(::vantic::facade::Record{                                \
                (lvl), (target), std::string_view(file), static_cast<std::uint32_t>(__LINE__), \
                fmt::format(__VA_ARGS__)});                                                     \
        }                                                                                       \
    } while (false)
#define VANTIC_FACADE_ERROR(target, file, ...) VANTIC_FACADE_LOG(::vantic::facade::Level::Error, target, file, __VA_ARGS__)
#define VANTIC_FACADE_WARN(target, file, ...) VANTIC_FACADE_LOG(::vantic::facade::Level::Warn, target, file, __VA_ARGS__)
#define VANTIC_FACADE_INFO(target, file, ...) VANTIC_FACADE_LOG(::vantic::facade::Level::Info, target, file, __VA_ARGS__)
