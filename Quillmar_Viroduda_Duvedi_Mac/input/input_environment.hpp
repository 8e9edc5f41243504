#pragma once
// What the input services use of the world: the dispatch backend, the logger, the system
// backends and the sleep of the typing job. The running program passes the platform backends;
// tests pass a virtual clock and recorders.

#include <functional>
#include <memory>

#include "dispatch/dispatcher.hpp"
#include "input_backends.hpp"
#include "logger_protocol.hpp"

namespace quillmar {

// Blocks the calling thread for the given time (the typing job's waits).
using SleepFunction = std::function<void(dispatch::Duration)>;
// std::this_thread::sleep_for.
void sleepOnThisThread(dispatch::Duration duration);

struct InputEnvironment;
// The environment with every null member replaced by the running program's default.
InputEnvironment completed(InputEnvironment environment);

struct InputEnvironment {
    dispatch::Dispatcher* dispatcher = nullptr;               // must outlive the services
    LoggerProtocol* logger = nullptr;                         // must outlive the services
    std::shared_ptr<input::PermissionChecks> permissions;     // required
    std::shared_ptr<input::ClickMonitor> clicks;              // null: the monitor is refused
    std::shared_ptr<input::KeyboardPoster> keyboard;          // null: no event source
    std::shared_ptr<input::PermissionAlertPresenter> alerts;  // null: alerts are skipped
    SleepFunction sleep;                                      // null: sleepOnThisThread
};

}  // namespace quillmar
