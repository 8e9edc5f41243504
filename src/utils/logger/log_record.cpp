#include "utils/logger/log_record.hpp"

#include <fmt/format.h>
#include <array>
#include <ctime>

namespace vantic {
namespace {

struct LevelText {
    std::string_view name;
    std::string_view tag;
};

constexpr std::array<LevelText, 6> kLevelTexts{{
    {"info", "[INFO]    "},
    {"error", "[ERROR]   "},
    {"warning", "[WARNING] "},
    {"success", "[SUCCESS] "},
    {"debug", "[DEBUG]   "},
    {"trace", "[TRACE]   "},
}};

const LevelText& texts_of(CoreLogLevel level) {
    const auto index = static_cast<std::size_t>(level);
    return kLevelTexts[index < kLevelTexts.size() ? index : 0];
}

}  // namespace

std::string_view level_name(CoreLogLevel level) {
    return texts_of(level).name;
}

std::string_view level_tag(CoreLogLevel level) {
    return texts_of(level).tag;
}

std::string format_local_timestamp(std::chrono::system_clock::time_point when) {
    const auto since_epoch = when.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds);
    const std::time_t time = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&time, &local);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       millis.count());
}

}  // namespace vantic
