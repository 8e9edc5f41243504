/*
 * Parses the desktop app's authentication time and derives the session's end, whether it is still
 * valid, and the whole seconds left. Timestamps are tried first as internet date-time with a zone,
 * then as local wall time. Each parser walks one shared position through the text and fails unless
 * all of it is used. The end is the start plus max(maxAuthTime, 1) minutes. That sum saturates at
 * the int64 limits instead of overflowing, and current times are split into a floored second plus
 * a fraction flag so the checks stay in integers.
 */
#include "biometric_session.hpp"

#include <chrono>
#include <ctime>
#include <limits>

namespace quillmar::views {

namespace {

constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int64_t>::min();

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // An overflowing sum lies on the side of b's sign, so a positive window clamps to the
        // maximum.
        return b > 0 ? kMaxSeconds : kMinSeconds;
    }
    return sum;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        // a - b overflows upward only when b is negative.
        return b < 0 ? kMaxSeconds : kMinSeconds;
    }
    return difference;
}

// Reads `count` ASCII digits at `position`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& position, std::size_t count) {
    // Checked before reading, so a failure leaves position unchanged and at most four digits never
    // overflow int.
    if (position + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // The leap year rule follows. A year divisible by 100 is a leap year only when it is also
        // divisible by 400.
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool literal(std::string_view text, std::size_t& position, char expected) {
    if (position >= text.size() || text[position] != expected) {
        return false;
    }
    ++position;
    return true;
}

struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool isValid(const CivilTime& t) {
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Digits are never negative, so only the upper bounds and the lower bounds of month and day
    // need checking.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59) {
        return false;
    }
    // February gains its 29th day only in leap years, so 30 February or a non-leap 29 February is
    // rejected.
    const int days = kDaysInMonth[t.month - 1] + (t.month == 2 && isLeapYear(t.year) ? 1 : 0);
    return t.day <= days;
}

// "yyyy-MM-dd" then `separator` then "HH:mm:ss".
std::optional<CivilTime> civilTime(std::string_view text, std::size_t& position, char separator) {
    CivilTime t;
    const auto year = digits(text, position, 4);
    if (!year || !literal(text, position, '-'))
        return std::nullopt;
    const auto month = digits(text, position, 2);
    if (!month || !literal(text, position, '-'))
        return std::nullopt;
    const auto day = digits(text, position, 2);
    if (!day || !literal(text, position, separator))
        return std::nullopt;
    const auto hour = digits(text, position, 2);
    if (!hour || !literal(text, position, ':'))
        return std::nullopt;
    const auto minute = digits(text, position, 2);
    if (!minute || !literal(text, position, ':'))
        return std::nullopt;
    const auto second = digits(text, position, 2);
    if (!second)
        return std::nullopt;
    // On success, position stands just after the seconds. Callers decide what may follow.
    t = {*year, *month, *day, *hour, *minute, *second};
    if (!isValid(t))
        return std::nullopt;
    return t;
}

std::int64_t utcSeconds(const CivilTime& t) {
    using namespace std::chrono;
    const sys_days date =
        year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
    // sys_days counts whole days since 1970, so days times 86400 plus the time of day gives UTC
    // seconds.
    return date.time_since_epoch().count() * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::optional<std::int64_t> internetDateTime(std::string_view text) {
    std::size_t position = 0;
    const auto t = civilTime(text, position, 'T');
    if (!t)
        return std::nullopt;
    std::int64_t offset = 0;
    if (literal(text, position, 'Z')) {
        offset = 0;
    } else if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        const int sign = text[position] == '-' ? -1 : 1;
        ++position;
        const auto hours = digits(text, position, 2);
        if (!hours || !literal(text, position, ':'))
            return std::nullopt;
        const auto minutes = digits(text, position, 2);
        if (!minutes || *hours > 23 || *minutes > 59)
            return std::nullopt;
        // A "+02:00" offset means local time is two hours ahead of UTC. It is subtracted below, so
        // 12:00:00+02:00 becomes 10:00:00 UTC.
        offset = sign * (*hours * 3600 + *minutes * 60);
    } else {
        return std::nullopt;
    }
    // Anything after the zone, such as fractional seconds, rejects the whole text.
    if (position != text.size())
        return std::nullopt;
    return utcSeconds(*t) - offset;
}

std::optional<std::int64_t> localDateTime(std::string_view text) {
    std::size_t position = 0;
    const auto t = civilTime(text, position, ' ');
    if (!t || position != text.size())
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = t->year - 1900;
    fields.tm_mon = t->month - 1;
    fields.tm_mday = t->day;
    fields.tm_hour = t->hour;
    fields.tm_min = t->minute;
    fields.tm_sec = t->second;
    // mktime fills in and normalises these fields, and tm_year is read again below.
    fields.tm_isdst = -1;  // let the zone's rules decide
    const std::time_t seconds = std::mktime(&fields);
    // A result of -1 counts as failure unless the normalised year is 1969, where -1 can be a real
    // instant.
    if (seconds == static_cast<std::time_t>(-1) && fields.tm_year != 69) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

// Whole seconds since 1970 (floored) and whether a fraction of a second follows.
struct SplitTime {
    std::int64_t seconds = 0;
    bool hasFraction = false;
};

SplitTime split(dispatch::WallTime now) {
    using namespace std::chrono;
    // floor rounds toward negative infinity, so times before 1970 also get the second they fall
    // in.
    const auto floored = floor<seconds>(now);
    return {floored.time_since_epoch().count(), floored != now};
}

}  // namespace

std::optional<std::int64_t> parseAuthTimestamp(std::string_view text) {
    // The zoned form is tried first. Text that fails both forms gives nothing.
    if (const auto zoned = internetDateTime(text)) {
        return zoned;
    }
    return localDateTime(text);
}

std::optional<std::int64_t> biometricSessionEnd(const std::optional<AuthDoneStruct>& authDone,
                                                std::int64_t maxAuthTime) {
    if (!authDone || !authDone->ble || !authDone->bletime) {
        return std::nullopt;
    }
    const auto start = parseAuthTimestamp(*authDone->bletime);
    if (!start) {
        return std::nullopt;
    }
    // For example, a maxAuthTime of 0 or less still gives 60 s, and 5 gives 300 s.
    const std::int64_t minutes = maxAuthTime < 1 ? 1 : maxAuthTime;
    // Minutes too large to multiply by 60 make the window the maximum, and saturatingAdd then
    // keeps the end at the limit.
    const std::int64_t window = minutes > kMaxSeconds / 60 ? kMaxSeconds : minutes * 60;
    return saturatingAdd(*start, window);
}

bool isBiometricSessionValid(const std::optional<AuthDoneStruct>& authDone,
                             std::int64_t maxAuthTime, dispatch::WallTime now) {
    const auto end = biometricSessionEnd(authDone, maxAuthTime);
    // With a whole-second end, now < end exactly when its floored second is.
    return end && split(now).seconds < *end;
}

std::optional<std::int64_t> authRemainingSeconds(const std::optional<AuthDoneStruct>& authDone,
                                                 std::int64_t maxAuthTime, dispatch::WallTime now) {
    const auto end = biometricSessionEnd(authDone, maxAuthTime);
    if (!end) {
        return std::nullopt;
    }
    const SplitTime current = split(now);
    // end - now, truncated toward zero: a fraction of a second already gone costs one second.
    const std::int64_t whole = saturatingSubtract(*end, current.seconds);
    // For example, with the end at second 1000, a now of 940.3 floors to 940 and leaves 60 whole
    // seconds, minus one for the fraction, so 59. A now of 999.5 gives 0, which counts as expired.
    const std::int64_t remaining = current.hasFraction && whole > 0 ? whole - 1 : whole;
    if (remaining < 1) {
        return std::nullopt;
    }
    return remaining;
}

}  // namespace quillmar::views
