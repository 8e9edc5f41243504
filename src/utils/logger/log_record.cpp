#include "utils/logger/log_record.hpp"

#include <fmt/format.h>
#include <array>
#include <ctime>
#include <iterator>
#include <string>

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
    // A record task writes many records within one second: the local date and time of that
    // second are worked out once per thread, not per record (localtime_r takes a process-wide
    // lock and reads the zone rules each time).
    struct SecondText {
        std::chrono::seconds second{-1};
        std::string text;  // "YYYY-MM-DD HH:MM:SS"
    };
    thread_local SecondText cached;
    if (cached.second != seconds || cached.text.empty()) {
        const std::time_t time = static_cast<std::time_t>(seconds.count());
        std::tm local{};
        localtime_r(&time, &local);
        cached.text =
            fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900,
                        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        cached.second = seconds;
    }
    std::string text;
    text.reserve(cached.text.size() + 4);
    text += cached.text;
    fmt::format_to(std::back_inserter(text), ".{:03}", millis.count());
    return text;
}

}  // namespace vantic
