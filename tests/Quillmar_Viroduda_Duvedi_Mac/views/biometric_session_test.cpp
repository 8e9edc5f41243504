/*
 * Checks the parsing of authentication time stamps and the session window derived from them: the
 * end time, validity and the remaining whole seconds. Every check uses a supplied WallTime built
 * by at() from epoch seconds plus milliseconds, not the real clock, so sub-second edges can be hit
 * exactly. One test switches the process time zone with ScopedTimeZone to read the space-separated
 * local form. The cases fix three rules: maxAuthTime is clamped to at least one minute, the end
 * saturates at the int64 maximum, and less than one remaining second counts as expired.
 */
#include "biometric_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace quillmar::views {
namespace {

using namespace std::chrono;

// Used both as the largest maxAuthTime and as the saturated end time.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

dispatch::WallTime at(std::int64_t seconds, milliseconds extra = 0ms) {
    return dispatch::WallTime{} + std::chrono::seconds{seconds} + extra;
}

// Builds a record with only the device part set: mkey false, mkeytime empty, ble true, and bletime
// set to the given text.
AuthDoneStruct bleAt(std::string time) {
    return {false, {}, true, std::move(time)};
}

// Sets TZ for one test and restores it after.
class ScopedTimeZone {
  public:
    // Any earlier TZ is kept so the destructor can put it back; tzset() makes the C library read
    // the new zone at once.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // With nothing saved, TZ is removed rather than set to an empty value.
    ~ScopedTimeZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

// Only the full "YYYY-MM-DDTHH:MM:SS" form followed by Z or ±HH:MM is accepted. The offset is
// subtracted, so 17:30+05:30 and 07:00-05:00 both give 12:00 UTC. Fractions, hour 24, a one-digit
// month, a trailing space, an offset without a colon and impossible dates are all refused.
TEST(BiometricSession, ParsesZonedInternetTimesAndRejectsTheRest) {
    // 2026-01-31T12:00:00Z
    constexpr std::int64_t noon = 1769860800;
    const struct {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"2026-01-31T12:00:00Z", noon},
        {"2026-01-31T17:30:00+05:30", noon},
        {"2026-01-31T07:00:00-05:00", noon},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2026-02-29T00:00:00Z", std::nullopt},  // not a leap year
        {"2026-01-31T12:00:00.5Z", std::nullopt},
        {"2026-01-31T12:00:00", std::nullopt},  // no zone and not the local form either
        {"2026-01-31T24:00:00Z", std::nullopt},
        {"2026-1-31T12:00:00Z", std::nullopt},
        {"2026-01-31T12:00:00Z ", std::nullopt},
        {"2026-01-31T12:00:00+0530", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseAuthTimestamp(c.text), c.seconds) << c.text;
    }
}

// The space-separated form without an offset is read in the TZ zone, so 17:30 in Kolkata is the
// same instant as 12:00Z. Seconds are required, and month 13 is refused.
TEST(BiometricSession, LocalFormIsReadInTheCurrentZone) {
    ScopedTimeZone zone("Asia/Kolkata");  // UTC+05:30, no daylight saving
    EXPECT_EQ(parseAuthTimestamp("2026-01-31 17:30:00"), 1769860800);
    EXPECT_EQ(parseAuthTimestamp("2026-01-31 17:30"), std::nullopt);
    EXPECT_EQ(parseAuthTimestamp("2026-13-01 00:00:00"), std::nullopt);

    // At the window's edge: one minute after a local-form stamp.
    const auto done = std::optional{bleAt("2026-01-31 17:30:00")};
    // With maxAuthTime 1 the window is 60 s and its end is exclusive: the stamp is valid at 59.999
    // s and invalid at 60 s.
    EXPECT_TRUE(isBiometricSessionValid(done, 1, at(1769860800 + 59, 999ms)));
    EXPECT_FALSE(isBiometricSessionValid(done, 1, at(1769860800 + 60)));
}

// Zero or negative minutes give 60 s, and 5 gives 300. A minute count whose product with 60 would
// overflow saturates at kMax instead of wrapping.
TEST(BiometricSession, WindowIsAtLeastOneMinuteAndSaturates) {
    constexpr std::int64_t start = 1769860800;
    const auto done = std::optional{bleAt("2026-01-31T12:00:00Z")};
    const struct {
        std::int64_t maxAuthTime;
        std::optional<std::int64_t> end;
    } cases[] = {
        {0, start + 60},
        {-3, start + 60},
        {std::numeric_limits<std::int64_t>::min(), start + 60},
        {5, start + 300},
        {kMax / 60 + 1, kMax},  // × 60 would overflow
        {kMax, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(biometricSessionEnd(done, c.maxAuthTime), c.end) << c.maxAuthTime;
    }
    // With the end saturated, a time a billion seconds later is still valid.
    EXPECT_TRUE(isBiometricSessionValid(done, kMax, at(start + 1'000'000'000)));
}

// Validity needs the device part with a readable time. A null record, the master key alone, ble
// without a time, or an unreadable time are all invalid, and the latter leaves no remaining
// seconds either.
TEST(BiometricSession, NeedsABiometricAuthenticationWithAReadableTime) {
    const auto now = at(1769860800);
    EXPECT_FALSE(isBiometricSessionValid(std::nullopt, 5, now));
    EXPECT_FALSE(isBiometricSessionValid(
        AuthDoneStruct{true, "2026-01-31T12:00:00Z", false, "2026-01-31T12:00:00Z"}, 5,
        now));  // only the master key, not the device
    EXPECT_FALSE(isBiometricSessionValid(AuthDoneStruct{false, {}, true, std::nullopt}, 5, now));
    EXPECT_FALSE(isBiometricSessionValid(bleAt("not a time"), 5, now));
    EXPECT_EQ(authRemainingSeconds(bleAt("not a time"), 5, now), std::nullopt);
}

// Remaining is the end minus now, truncated to whole seconds, and anything below 1 becomes
// nullopt. For example, 175.4 s into a 300 s window leaves 124.6, which shows as 124. A stamp 10 s
// in the future gives 60 + 10 = 70.
TEST(BiometricSession, RemainingSecondsAreTruncatedAndEndBelowOne) {
    constexpr std::int64_t start = 1769860800;
    const auto done = std::optional{bleAt("2026-01-31T12:00:00Z")};
    const struct {
        std::int64_t maxAuthTime;
        dispatch::WallTime now;
        std::optional<std::int64_t> remaining;
    } cases[] = {
        {5, at(start + 175), 125},                 // 02:05
        {120, at(start), 7200},                    // 120:00
        {5, at(start + 175, 400ms), 124},          // 124.6 s
        {1, at(start + 59, 100ms), std::nullopt},  // 0.9 s counts as expired
        {1, at(start + 59), 1},
        {1, at(start + 60), std::nullopt},
        {1, at(start - 10), 70},  // a stamp in the future
        {kMax, at(start), kMax - start},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(authRemainingSeconds(done, c.maxAuthTime, c.now), c.remaining)
            << c.maxAuthTime << " at " << c.now.time_since_epoch().count();
    }
}

}  // namespace
}  // namespace quillmar::views
