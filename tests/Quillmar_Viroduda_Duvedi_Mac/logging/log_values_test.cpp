// Levels, timestamps and the clean-up cut-off: the values every other part of the log relies on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "log_level.hpp"
#include "log_timestamp.hpp"

namespace {

using namespace std::chrono;
using quillmar::LogDate;
using quillmar::LogLevel;

// Fixed zone with daylight saving, so local-time cases do not depend on the machine.
class BerlinTime : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
};

LogDate utc(int y, unsigned m, unsigned d, int h, int min, int s, int ms = 0) {
    return LogDate{sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s} +
                   milliseconds{ms}};
}

TEST(LogLevelTest, RawValuesRoundTripExactlyAndInOrder) {
    const char* const expected[] = {"Info", "Error", "Warning", "Success", "Debug", "Trace"};
    ASSERT_EQ(quillmar::kLogLevelAllCases.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const LogLevel level = quillmar::kLogLevelAllCases[i];
        EXPECT_EQ(static_cast<size_t>(level), i);
        EXPECT_EQ(quillmar::rawValue(level), expected[i]);
        EXPECT_EQ(quillmar::logLevelFromRawValue(expected[i]), level);
        EXPECT_EQ(nlohmann::json(level), expected[i]);
        EXPECT_EQ(nlohmann::json(expected[i]).get<LogLevel>(), level);
    }
    for (const char* text : {"info", "INFO", "", "Warn", "Warning "}) {
        EXPECT_EQ(quillmar::logLevelFromRawValue(text), std::nullopt) << '"' << text << '"';
    }
    EXPECT_THROW(nlohmann::json("warning").get<LogLevel>(), nlohmann::json::type_error);
}

TEST_F(BerlinTime, FormatsAndParsesLocalTimestamps) {
    struct Case {
        LogDate instant;
        const char* local;
    };
    const Case cases[] = {
        {utc(2025, 3, 1, 13, 5, 9, 123), "2025-03-01 14:05:09.123"},  // winter, +01:00
        {utc(2025, 7, 15, 22, 0, 0, 7), "2025-07-16 00:00:00.007"},   // summer, +02:00
        {utc(2024, 12, 31, 23, 59, 59, 999), "2025-01-01 00:59:59.999"},
        {utc(2024, 2, 29, 11, 0, 0), "2024-02-29 12:00:00.000"},  // leap day
        {quillmar::kReferenceDate, "1970-01-01 01:00:00.000"},
    };
    const auto& formatter = quillmar::timestampFormatter();
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.string(c.instant), c.local);
        EXPECT_EQ(formatter.date(c.local), c.instant) << c.local;
    }
    // Milliseconds are truncated, not rounded.
    EXPECT_EQ(formatter.string(utc(2025, 3, 1, 13, 5, 9, 123) + microseconds(999)),
              "2025-03-01 14:05:09.123");
}

// The store keeps any 64-bit count of microseconds; every date the pattern can write reads
// back as the same instant, well past where a nanosecond clock ends (2262-04-11 23:47:16.854
// UTC), with the zone's rules still applied.
TEST_F(BerlinTime, FormatsAndParsesEveryDateUpToTheYear9999) {
    struct Case {
        LogDate instant;
        const char* local;
    };
    const Case cases[] = {
        {utc(1969, 12, 31, 23, 59, 59, 999), "1970-01-01 00:59:59.999"},
        {utc(1970, 1, 1, 0, 0, 0, 1), "1970-01-01 01:00:00.001"},
        {utc(2038, 1, 19, 3, 14, 7), "2038-01-19 04:14:07.000"},  // last second of 32 bits
        {utc(2038, 1, 19, 3, 14, 8), "2038-01-19 04:14:08.000"},
        {utc(2262, 4, 11, 23, 47, 16, 854), "2262-04-12 01:47:16.854"},
        {utc(2262, 4, 11, 23, 47, 16, 855), "2262-04-12 01:47:16.855"},
        {utc(2262, 4, 12, 1, 0, 0), "2262-04-12 03:00:00.000"},
        {utc(2262, 12, 1, 12, 0, 0), "2262-12-01 13:00:00.000"},
        {utc(9766, 10, 25, 10, 0, 0), "9766-10-25 12:00:00.000"},
        {utc(9999, 6, 30, 10, 0, 0), "9999-06-30 12:00:00.000"},
        {utc(9999, 12, 31, 22, 59, 59, 999), "9999-12-31 23:59:59.999"},
    };
    const auto& formatter = quillmar::timestampFormatter();
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.string(c.instant), c.local);
        EXPECT_EQ(formatter.date(c.local), c.instant) << c.local;
    }
}

// Beyond what the pattern reads, a date still has one defined text: more digits for the year
// past 9999, a minus sign before year 0.
TEST_F(BerlinTime, FormatsTheFarthestDatesTheStoreCanHold) {
    const auto& formatter = quillmar::timestampFormatter();
    EXPECT_EQ(formatter.string(utc(10000, 1, 1, 0, 0, 0)), "10000-01-01 01:00:00.000");
    EXPECT_EQ(formatter.string(LogDate::max()), "294247-01-10 05:00:54.775");
    // Berlin kept its local mean time (+00:53:28) before 1893.
    EXPECT_EQ(formatter.string(utc(1, 1, 1, 0, 0, 0)), "0001-01-01 00:53:28.000");
    EXPECT_EQ(formatter.string(LogDate::min()), "-290308-12-21 20:52:33.224");
    EXPECT_EQ(formatter.date("10000-01-01 01:00:00.000"), std::nullopt);
}

TEST_F(BerlinTime, RejectsTextOutsideThePattern) {
    const char* const rejected[] = {
        "",
        "2025-03-01 14:05:09",       // no milliseconds
        "2025-03-01 14:05:09.1234",  // too many digits
        "2025-03-01T14:05:09.123",   // ISO separator
        "2025-3-01 14:05:09.1234",
        "2025-02-29 12:00:00.000",  // no 29 February in 2025
        "2025-04-31 12:00:00.000",
        "2025-13-01 12:00:00.000",
        "2025-00-10 12:00:00.000",
        "2025-03-01 24:00:00.000",
        "2025-03-01 14:60:09.123",
        "2025-03-01 14:05:60.123",
        "2025-03-01 14:05:09.12a",
        "not a timestamp at all!",
    };
    for (const char* text : rejected) {
        EXPECT_EQ(quillmar::timestampFormatter().date(text), std::nullopt) << text;
    }
}

TEST_F(BerlinTime, LocalTimesAroundTheClockChangesMapToOneInstantWhateverCameBefore) {
    // 25 October 2026: 03:00 summer time becomes 02:00 winter time, so 02:30 happens twice;
    // the earlier instant counts. 29 March 2026: 02:00 winter time becomes 03:00 summer time,
    // so 02:30 never happens; it counts as the winter-time reading, an hour after 01:30.
    const struct {
        const char* local;
        LogDate instant;
    } cases[] = {
        {"2026-10-25 02:30:00.000", utc(2026, 10, 25, 0, 30, 0)},
        {"2026-10-25 02:59:59.999", utc(2026, 10, 25, 0, 59, 59, 999)},
        {"2026-10-25 01:59:00.000", utc(2026, 10, 24, 23, 59, 0)},
        {"2026-10-25 03:00:00.000", utc(2026, 10, 25, 2, 0, 0)},
        {"2026-03-29 01:59:00.000", utc(2026, 3, 29, 0, 59, 0)},
        {"2026-03-29 02:30:00.000", utc(2026, 3, 29, 1, 30, 0)},
        {"2026-03-29 03:00:00.000", utc(2026, 3, 29, 1, 0, 0)},
    };
    // Earlier conversions of any kind must not change the answer (each minute once per round,
    // rounds in different orders).
    const char* const before[] = {"2026-10-25 03:30:00.000", "2026-10-25 01:30:00.000",
                                  "2026-07-01 12:00:00.000", "2026-01-01 12:00:00.000"};
    const auto& formatter = quillmar::timestampFormatter();
    for (const char* warmUp : before) {
        ASSERT_TRUE(formatter.date(warmUp)) << warmUp;
        for (const auto& c : cases) {
            EXPECT_EQ(formatter.date(c.local), c.instant) << c.local << " after " << warmUp;
            ASSERT_TRUE(formatter.date(warmUp));
        }
    }
    EXPECT_EQ(formatter.date("2026-10-25 02:30:00.000")->time_since_epoch(), seconds(1792888200));
}

TEST_F(BerlinTime, CleanupCutoffIsThreeCalendarDaysEarlier) {
    struct Case {
        const char* name;
        LogDate now;
        LogDate expected;
    };
    const Case cases[] = {
        {"plain week", utc(2025, 5, 14, 10, 30, 0, 250), utc(2025, 5, 11, 10, 30, 0, 250)},
        {"across the year end", utc(2025, 1, 2, 9, 0, 0), utc(2024, 12, 30, 9, 0, 0)},
        {"across a leap day", utc(2024, 3, 2, 9, 0, 0), utc(2024, 2, 28, 9, 0, 0)},
        // Clocks go forward on 30 March: 12:00 local three days earlier is 71 hours before.
        {"spring change", utc(2025, 4, 1, 10, 0, 0), utc(2025, 3, 29, 11, 0, 0)},
        // Clocks go back on 26 October: 73 hours.
        {"autumn change", utc(2025, 10, 28, 11, 0, 0), utc(2025, 10, 25, 10, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quillmar::calendarDaysBefore(c.now, 3), c.expected) << c.name;
    }
}

}  // namespace
