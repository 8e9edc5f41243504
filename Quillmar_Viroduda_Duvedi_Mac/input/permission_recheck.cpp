#include "permission_recheck.hpp"

namespace quillmar {

PermissionRecheck::PermissionRecheck(const InputEnvironment& environment, InputManager& input)
    : environment_(completed(environment)),
      dispatcher_(*environment_.dispatcher),
      logger_(*environment_.logger),
      permissions_(environment_.permissions),
      input_(input),
      manager_(environment_) {}

PermissionRecheck::~PermissionRecheck() = default;

void PermissionRecheck::requestPermissions() {
    std::weak_ptr<bool> alive = alive_;
    manager_.requestPermissions([this, alive](bool granted) {
        if (!alive.expired()) {
            handlePermissionResult(granted);
        }
    });
}

void PermissionRecheck::handlePermissionResult(bool granted) {
    // The alerts below are modal; the delegate may be gone when they return.
    const std::weak_ptr<bool> alive = alive_;
    if (granted) {
        logger_.success("All permissions granted");
        input_.startMouseMonitoring();
        if (alive.expired()) {
            return;
        }
        logger_.info("Input monitoring started");
        // A monitor the system refused is tried again by the re-check.
        if (!input_.globalMouseMonitor()) {
            startPermissionRecheckTimer();
        }
        return;
    }
    const bool accessibility = permissions_->accessibilityTrusted(false);
    const bool inputMonitoring =
        permissions_->inputMonitoringStatus() == input::kInputMonitoringGranted;
    logger_.warning("Some permissions not granted",
                    {{"accessibility", accessibility}, {"inputMonitoring", inputMonitoring}});
    if (!accessibility || !inputMonitoring) {
        manager_.showPermissionAlert(accessibility);
    }
    if (!alive.expired()) {
        startPermissionRecheckTimer();
    }
}

void PermissionRecheck::startPermissionRecheckTimer() {
    if (permissionRecheckTimer_) {
        return;
    }
    logger_.info("Starting permission re-check timer");
    // The timer dies with this object, so its tick may use it.
    permissionRecheckTimer_ = std::make_unique<dispatch::RepeatingTimer>(
        dispatcher_, dispatcher_.mainQueue(),
        dispatch::durationFromSeconds(kRecheckIntervalSeconds),
        [this] { permissionRecheckTick(); });
}

void PermissionRecheck::permissionRecheckTick() {
    if (input_.globalMouseMonitor()) {
        logger_.info("Permissions granted and monitoring active \u2014 stopping re-check timer");
        if (permissionRecheckTimer_) {
            permissionRecheckTimer_->cancel();
            permissionRecheckTimer_.reset();
        }
        return;
    }
    if (permissions_->accessibilityTrusted(false) &&
        permissions_->inputMonitoringStatus() == input::kInputMonitoringGranted) {
        logger_.success("Permissions now granted \u2014 starting input monitoring");
        input_.startMouseMonitoring();
    }
}

}  // namespace quillmar
