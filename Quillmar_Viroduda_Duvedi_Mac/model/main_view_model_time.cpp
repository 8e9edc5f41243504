/*
 * Formats an instant as UTC date-time text: it floors to whole seconds and to days, splits the
 * result into calendar date and time of day, and zero-pads each part.
 */
#include "main_view_model_time.hpp"

#include <fmt/format.h>

namespace quillmar {

std::string iso8601Timestamp(std::chrono::system_clock::time_point time) {
    // Whole seconds, rounded down also before 1970.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    // Flooring to days keeps the time of day non-negative: -1 s gives day -1 and 86399 s, so
    // 1969-12-31T23:59:59Z.
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss clock(seconds - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

}  // namespace quillmar
