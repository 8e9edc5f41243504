#pragma once
// The application delegate's side of the permissions: it asks for both at start-up, starts the
// click monitor when they are granted, and otherwise shows the alert and re-checks every 10 s
// until the monitor runs, so a permission granted later needs no relaunch. Main thread only.

#include <memory>

#include "dispatch/repeating_timer.hpp"
#include "input_environment.hpp"
#include "input_manager.hpp"
#include "permission_manager.hpp"

namespace quillmar {

class PermissionRecheck {
  public:
    static constexpr double kRecheckIntervalSeconds = 10.0;

    // `input` must outlive this object.
    PermissionRecheck(const InputEnvironment& environment, InputManager& input);
    ~PermissionRecheck();
    PermissionRecheck(const PermissionRecheck&) = delete;
    PermissionRecheck& operator=(const PermissionRecheck&) = delete;

    // Asks for both permissions with handlePermissionResult as the completion.
    void requestPermissions();
    void handlePermissionResult(bool granted);
    // Does nothing while the timer runs.
    void startPermissionRecheckTimer();
    void permissionRecheckTick();

    bool isRecheckTimerRunning() const { return permissionRecheckTimer_ != nullptr; }
    PermissionManager& permissionManager() { return manager_; }

  private:
    const InputEnvironment environment_;
    dispatch::Dispatcher& dispatcher_;
    LoggerProtocol& logger_;
    std::shared_ptr<input::PermissionChecks> permissions_;
    InputManager& input_;
    PermissionManager manager_;
    std::unique_ptr<dispatch::RepeatingTimer> permissionRecheckTimer_;
    std::shared_ptr<bool> alive_ =
        std::make_shared<bool>(true);  // the completion and the alerts' callers hold it weakly
};

}  // namespace quillmar
