#pragma once
// The alerts that explain a missing permission and the opening of its settings pane. Main
// thread; the alert is modal, so each call returns once the user has chosen.

#include <memory>
#include <string_view>

#include "input_backends.hpp"
#include "logger_protocol.hpp"

namespace quillmar {

inline constexpr std::string_view kAccessibilityPaneAnchor = "Privacy_Accessibility";
inline constexpr std::string_view kInputMonitoringPaneAnchor = "Privacy_InputMonitoring";

class PermissionAlerts {
  public:
    // A null presenter shows nothing and opens nothing.
    PermissionAlerts(std::shared_ptr<input::PermissionAlertPresenter> presenter,
                     LoggerProtocol& logger);

    // The Input Monitoring alert when `inputMonitoring`, else the Accessibility alert. "Open
    // System Settings" opens the pane of the permission it names; "Dismiss" nothing.
    void showPermissionAlert(bool inputMonitoring);
    void openAccessibilitySettings();
    void openInputMonitoringSettings();

  private:
    std::shared_ptr<input::PermissionAlertPresenter> presenter_;
    LoggerProtocol& logger_;
};

}  // namespace quillmar
