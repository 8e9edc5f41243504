#include "utils/common/local_time_text.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <ctime>
#include <iterator>

namespace vantic {
namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

struct FloorDivision {
    std::int64_t quotient;
    std::int64_t remainder;  // from 0 to divisor - 1
};

// Floor division, so that instants before 1970 belong to the earlier second and day. Never
// multiplies back: that would overflow for the lowest counts.
constexpr FloorDivision floorDivide(std::int64_t value, std::int64_t divisor) {
    FloorDivision result{value / divisor, value % divisor};
    if (result.remainder < 0) {
        result.remainder += divisor;
        --result.quotient;
    }
    return result;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01, for every 64-bit count
// (std::chrono's year stops at 32767): any day a 64-bit count of microseconds reaches.
constexpr CivilDate civilFromDays(std::int64_t days) {
    days += 719468;  // counted from 0000-03-01, so that a leap day ends each year
    const auto [era, dayInEra] = floorDivide(days, 146097);
    const auto dayOfEra = static_cast<std::uint64_t>(dayInEra);
    const std::uint64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::uint64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
    const auto day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const auto month =
        static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

// The zone's offset from UTC at that second; none when the C library cannot tell (then the
// text shows UTC rather than nothing).
long utcOffsetAt(std::int64_t second) {
    const auto time = static_cast<std::time_t>(second);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

// "YYYY-MM-DD HH:MM:SS" of a second since 1970 in local time.
std::string localSecondText(std::int64_t second) {
    const auto [days, ofDay] = floorDivide(second + utcOffsetAt(second), kSecondsPerDay);
    const CivilDate date = civilFromDays(days);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day,
                       ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
}

}  // namespace

std::string local_time_text_millis(std::chrono::sys_time<std::chrono::microseconds> when) {
    constexpr std::int64_t kMicrosPerSecond = 1'000'000;
    const auto [second, micros] = floorDivide(when.time_since_epoch().count(), kMicrosPerSecond);
    const std::int64_t millis = micros / 1000;
    // localtime_r takes a process-wide lock and reads the zone rules on every call.
    struct SecondText {
        std::int64_t second = 0;
        std::string text;  // "YYYY-MM-DD HH:MM:SS"
    };
    thread_local SecondText cached;
    if (cached.text.empty() || cached.second != second) {
        cached.text = localSecondText(second);
        cached.second = second;
    }
    std::string text;
    text.reserve(cached.text.size() + 4);
    text += cached.text;
    fmt::format_to(std::back_inserter(text), ".{:03}", millis);
    return text;
}

std::string local_time_text_millis(std::chrono::system_clock::time_point when) {
    return local_time_text_millis(std::chrono::floor<std::chrono::microseconds>(when));
}

}  // namespace vantic
