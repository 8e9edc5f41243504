#include "utils/common/local_time_text.hpp"

#include <fmt/format.h>

#include <ctime>
#include <iterator>

namespace vantic {

std::string local_time_text_millis(std::chrono::system_clock::time_point when) {
    const auto since_epoch = when.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds);
    // localtime_r takes a process-wide lock and reads the zone rules on every call.
    struct SecondText {
        std::chrono::seconds second{};
        std::string text;  // "YYYY-MM-DD HH:MM:SS"
    };
    thread_local SecondText cached;
    if (cached.text.empty() || cached.second != seconds) {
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
