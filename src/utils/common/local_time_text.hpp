#pragma once
// The local date and time of an instant as both logs write it: "YYYY-MM-DD HH:MM:SS.mmm".

#include <chrono>
#include <string>

namespace vantic {

// Any instant a 64-bit count of microseconds holds, years 1970 to 9999 and beyond (a year past
// 9999 takes more digits, one before year 0 a minus sign). The calendar is worked out on the
// microseconds themselves: a nanosecond clock ends in 2262. Records come many to a second, so
// the calendar work is done once per second and thread.
std::string local_time_text_millis(std::chrono::sys_time<std::chrono::microseconds> when);

// The same for the system clock's own instants.
std::string local_time_text_millis(std::chrono::system_clock::time_point when);

}  // namespace vantic
