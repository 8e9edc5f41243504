#pragma once
// The local date and time of an instant as both logs write it: "YYYY-MM-DD HH:MM:SS.mmm".

#include <chrono>
#include <string>

namespace vantic {

// Records come many to a second: the calendar work is done once per second and thread.
std::string local_time_text_millis(std::chrono::system_clock::time_point when);

}  // namespace vantic
