#include "permission_alerts.hpp"

namespace quillmar {
namespace {

struct AlertText {
    std::string_view title;
    std::string_view text;
    std::string_view anchor;
};

constexpr AlertText kInputMonitoringAlert{
    "Input Monitoring Permission Required",
    "Quillmar Viroduda Duvedi needs Input Monitoring access to detect mouse clicks. Please grant "
    "access in System Settings \u2192 Privacy & Security \u2192 Input Monitoring, then relaunch "
    "the app.",
    kInputMonitoringPaneAnchor};

constexpr AlertText kAccessibilityAlert{
    "Accessibility Permission Required",
    "Quillmar Viroduda Duvedi needs Accessibility access to simulate typing into fields. Please "
    "grant access in System Settings \u2192 Privacy & Security \u2192 Accessibility, then "
    "relaunch the app.",
    kAccessibilityPaneAnchor};

}  // namespace

PermissionAlerts::PermissionAlerts(std::shared_ptr<input::PermissionAlertPresenter> presenter,
                                   LoggerProtocol& logger)
    : presenter_(std::move(presenter)), logger_(logger) {}

void PermissionAlerts::showPermissionAlert(bool inputMonitoring) {
    if (!presenter_) {
        return;
    }
    const AlertText& alert = inputMonitoring ? kInputMonitoringAlert : kAccessibilityAlert;
    if (presenter_->showAlert(alert.title, alert.text) ==
        input::PermissionAlertChoice::openSystemSettings) {
        presenter_->openSettingsPane(alert.anchor);
    }
}

void PermissionAlerts::openAccessibilitySettings() {
    logger_.info("Opening Accessibility settings");
    if (presenter_) {
        presenter_->openSettingsPane(kAccessibilityPaneAnchor);
    }
}

void PermissionAlerts::openInputMonitoringSettings() {
    logger_.info("Opening Input Monitoring settings");
    if (presenter_) {
        presenter_->openSettingsPane(kInputMonitoringPaneAnchor);
    }
}

}  // namespace quillmar
