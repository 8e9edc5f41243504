#pragma once
// Tests that play the program's main loop: drive the thread backend's main queue on the test's
// thread until a condition holds.

#include <chrono>
#include <thread>

#include "dispatch/thread_dispatcher.hpp"

namespace qv_test {

// Runs the main queue on this thread until `done` holds or the time is up; false on time-out.
template <class Condition>
bool driveMainUntil(quillmar::dispatch::ThreadDispatcher& dispatcher, Condition done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (dispatcher.mainQueueDriver().runPending() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

}  // namespace qv_test
