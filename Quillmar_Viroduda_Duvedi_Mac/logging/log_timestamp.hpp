#pragma once
// Dates of log records and their one text form, "yyyy-MM-dd HH:mm:ss.SSS" in local time.
// Formatting and parsing never depend on the process locale; the local time zone applies.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar {

// A log record's date, microsecond precision, counted from 1970-01-01 00:00:00 UTC.
using LogDate = std::chrono::sys_time<std::chrono::microseconds>;

// What a missing or unreadable date stands for: 1970-01-01 00:00:00 UTC.
inline constexpr LogDate kReferenceDate{};

LogDate logDateNow();

class TimestampFormatter {
  public:
    // The local time of `date` as "yyyy-MM-dd HH:mm:ss.SSS" (milliseconds truncated), for any
    // date the store can hold: every one up to 9999-12-31 reads back through `date`.
    std::string string(LogDate date) const;

    // The instant of a local time written exactly in that pattern; none for any other text or
    // for a date that does not exist (a 31 April, a month 13).
    std::optional<LogDate> date(std::string_view text) const;
};

// The one shared formatter (stateless; safe from any thread).
const TimestampFormatter& timestampFormatter();

// `now` moved back by `days` calendar days in the local time zone: the same wall-clock time
// that many days earlier, carrying across month and year ends (so 71 or 73 hours across a
// daylight-saving change).
LogDate calendarDaysBefore(LogDate now, int days);

}  // namespace quillmar
