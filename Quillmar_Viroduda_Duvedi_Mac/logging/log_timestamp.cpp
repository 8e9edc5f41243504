#include "log_timestamp.hpp"

#include "utils/common/local_time_text.hpp"

#include <algorithm>
#include <ctime>

namespace quillmar {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads exactly `width` decimal digits at `pos`.
bool readDigits(std::string_view text, std::size_t pos, std::size_t width, int& value) {
    value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The offset from UTC in force at `instant`, in seconds.
std::optional<long> utcOffsetAt(std::time_t instant) {
    std::tm local{};
    if (localtime_r(&instant, &local) == nullptr) {
        return std::nullopt;
    }
    return local.tm_gmtoff;
}

// Local wall-clock minute -> seconds since the epoch. A pure function of its arguments and the
// zone (mktime is neither: in the hour repeated when daylight saving ends its answer depends on
// earlier calls): the wall time read as UTC, less each offset in force around it, and of the
// instants that show that wall time the earlier one. A wall time that the clocks skipped over
// counts with the offset before the change, as a clock not yet put forward would show it.
// Exports parse many timestamps of the same minute, so each thread remembers its last answer.
std::optional<std::time_t> localMinuteToEpoch(int year, int month, int day, int hour, int minute) {
    struct Cache {
        int key[5] = {-1, -1, -1, -1, -1};
        std::time_t value = 0;
    };
    thread_local Cache cache;
    const int key[5] = {year, month, day, hour, minute};
    if (std::equal(std::begin(key), std::end(key), std::begin(cache.key))) {
        return cache.value;
    }
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    const std::time_t wall = timegm(&fields);
    // Zones change their offset at most once within a day around any wall time.
    constexpr std::time_t kDay = 24 * 60 * 60;
    const auto before = utcOffsetAt(wall - kDay);
    const auto after = utcOffsetAt(wall + kDay);
    if (!before || !after) {
        return std::nullopt;
    }
    std::optional<std::time_t> epoch;
    for (const long offset : {*before, *after}) {
        const std::time_t candidate = wall - offset;
        if (utcOffsetAt(candidate) == offset && (!epoch || candidate < *epoch)) {
            epoch = candidate;
        }
    }
    if (!epoch) {
        epoch = wall - *before;
    }
    std::copy(std::begin(key), std::end(key), std::begin(cache.key));
    cache.value = *epoch;
    return epoch;
}

}  // namespace

LogDate logDateNow() {
    return std::chrono::time_point_cast<microseconds>(std::chrono::system_clock::now());
}

std::string TimestampFormatter::string(LogDate date) const {
    return vantic::local_time_text_millis(date);
}

std::optional<LogDate> TimestampFormatter::date(std::string_view text) const {
    // yyyy-MM-dd HH:mm:ss.SSS
    // 0123456789012345678901 2
    if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.') {
        return std::nullopt;
    }
    int year, month, day, hour, minute, second, millis;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) ||
        !readDigits(text, 8, 2, day) || !readDigits(text, 11, 2, hour) ||
        !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second) ||
        !readDigits(text, 20, 3, millis)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    const auto minuteStart = localMinuteToEpoch(year, month, day, hour, minute);
    if (!minuteStart) {
        return std::nullopt;
    }
    return LogDate{seconds(*minuteStart + second) + std::chrono::milliseconds(millis)};
}

const TimestampFormatter& timestampFormatter() {
    static const TimestampFormatter formatter;
    return formatter;
}

LogDate calendarDaysBefore(LogDate now, int days) {
    const auto wholeSeconds = std::chrono::floor<seconds>(now);
    const auto fraction = now - wholeSeconds;
    const std::time_t epoch = wholeSeconds.time_since_epoch().count();
    std::tm local{};
    if (localtime_r(&epoch, &local) == nullptr) {
        return now;
    }
    local.tm_mday -= days;
    local.tm_isdst = -1;  // the earlier day may lie on the other side of a daylight-saving change
    const std::time_t moved = std::mktime(&local);
    if (moved == static_cast<std::time_t>(-1)) {
        return now;
    }
    return LogDate{seconds(moved)} + fraction;
}

}  // namespace quillmar
