#pragma once
// Obtains the two permissions of the input services once at start-up: Accessibility (posting
// keyboard events) and Input Monitoring (watching clicks in other applications). It checks
// each, lets the system prompt for Accessibility and re-checks it 2, 6 and 12 s later, asks
// for Input Monitoring while it is undetermined, opens the settings pane of a refused one and
// reports one combined result on the main queue. Main thread only.

#include <functional>
#include <memory>

#include "input_environment.hpp"
#include "permission_alerts.hpp"

namespace quillmar {

class PermissionManager {
  public:
    using Completion = std::function<void(bool)>;

    static constexpr int maxRetries = 3;
    static constexpr double retryDelay = 2.0;  // seconds; attempt n waits n times this

    explicit PermissionManager(const InputEnvironment& environment);
    ~PermissionManager();
    PermissionManager(const PermissionManager&) = delete;
    PermissionManager& operator=(const PermissionManager&) = delete;

    bool accessibilityGranted() const { return accessibilityGranted_; }
    bool inputMonitoringGranted() const { return inputMonitoringGranted_; }

    // Returns at once; `completion` runs exactly once, later, on the main queue, with true only
    // when both permissions were granted. Delayed steps die with the manager.
    void requestPermissions(Completion completion);
    // `attempt` from 1; `completion` receives the Accessibility result.
    void retryAccessibilityCheck(int attempt, Completion completion);

    void showPermissionAlert(bool inputMonitoring) { alerts_.showPermissionAlert(inputMonitoring); }
    void openAccessibilitySettings() { alerts_.openAccessibilitySettings(); }
    void openInputMonitoringSettings() { alerts_.openInputMonitoringSettings(); }

  private:
    struct Join;

    void requestAccessibility(const std::shared_ptr<Join>& join);
    void requestInputMonitoring(const std::shared_ptr<Join>& join);
    void leave(const std::shared_ptr<Join>& join);

    const InputEnvironment environment_;
    dispatch::Dispatcher& dispatcher_;
    LoggerProtocol& logger_;
    std::shared_ptr<input::PermissionChecks> permissions_;
    PermissionAlerts alerts_;
    bool accessibilityGranted_ = false;
    bool inputMonitoringGranted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // delayed steps hold it weakly
};

}  // namespace quillmar
