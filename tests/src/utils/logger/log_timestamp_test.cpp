// Record timestamps: local time with milliseconds, the same whatever order the instants come
// in on one thread (a record task formats one second's text once and reuses it).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "utils/logger/log_record.hpp"

namespace vantic {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// The expected text, worked out independently with strftime.
std::string expected_text(system_clock::time_point when) {
    const auto since_epoch = when.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const std::time_t time = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03lld",
                  static_cast<long long>(
                      std::chrono::duration_cast<milliseconds>(since_epoch - seconds).count()));
    return std::string(text) + millis;
}

TEST(LogTimestamp, EachInstantGetsItsOwnSecondAndMilliseconds) {
    const system_clock::time_point base{std::chrono::seconds(1740837909)};  // 2025-03-01 UTC
    // Forwards within a second, across a second, back into an earlier second, a day later, a
    // year earlier, and the first instant again.
    const milliseconds offsets[] = {
        milliseconds(123),        milliseconds(124),
        milliseconds(999),        milliseconds(1000),
        milliseconds(1001),       milliseconds(500),
        milliseconds(86'400'007), milliseconds(-31'536'000'000),
        milliseconds(123),
    };
    for (const auto offset : offsets) {
        const auto when = base + offset;
        EXPECT_EQ(format_local_timestamp(when), expected_text(when)) << offset.count() << " ms";
    }
}

}  // namespace
}  // namespace vantic
