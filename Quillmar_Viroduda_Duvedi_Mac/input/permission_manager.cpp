#include "permission_manager.hpp"

#include "dispatch/work_item.hpp"

namespace quillmar {

// The two branches' results and the number of branches still running.
struct PermissionManager::Join {
    int running = 2;
    bool accessibility = false;
    bool inputMonitoring = false;
    Completion completion;
};

PermissionManager::PermissionManager(const InputEnvironment& environment)
    : environment_(completed(environment)),
      dispatcher_(*environment_.dispatcher),
      logger_(*environment_.logger),
      permissions_(environment_.permissions),
      alerts_(environment_.alerts, logger_) {}

PermissionManager::~PermissionManager() = default;

void PermissionManager::requestPermissions(Completion completion) {
    logger_.info("Starting permission request process");
    auto join = std::make_shared<Join>();
    join->completion = std::move(completion);
    requestAccessibility(join);
    requestInputMonitoring(join);
}

void PermissionManager::requestAccessibility(const std::shared_ptr<Join>& join) {
    auto record = [this, join](bool granted) {
        join->accessibility = granted;
        accessibilityGranted_ = granted;
        logger_.info("Accessibility permission result", {{"granted", granted}});
        leave(join);
    };
    if (permissions_->accessibilityTrusted(false)) {
        logger_.success("Accessibility permission already granted");
        record(true);
        return;
    }
    logger_.info("Requesting Accessibility permission...");
    if (permissions_->accessibilityTrusted(true)) {
        logger_.success("Accessibility permission granted immediately");
        record(true);
        return;
    }
    retryAccessibilityCheck(1, std::move(record));
}

void PermissionManager::requestInputMonitoring(const std::shared_ptr<Join>& join) {
    logger_.info("Checking Input Monitoring permission status");
    const auto refused = [this] {
        logger_.warning("Input Monitoring permission denied");
        openInputMonitoringSettings();
        return false;
    };
    bool granted = false;
    switch (const int status = permissions_->inputMonitoringStatus()) {
        case input::kInputMonitoringGranted:
            logger_.success("Input Monitoring permission already granted");
            granted = true;
            break;
        case input::kInputMonitoringUnknown:
            logger_.info("Input Monitoring permission unknown - requesting access");
            logger_.info("Requesting Input Monitoring access");
            if (permissions_->requestInputMonitoringAccess()) {
                logger_.success("Input Monitoring permission granted");
                granted = true;
            } else {
                granted = refused();
            }
            break;
        case input::kInputMonitoringDenied:
            granted = refused();
            break;
        default:
            logger_.error("Input Monitoring permission unknown status", {{"status", status}});
            break;
    }
    join->inputMonitoring = granted;
    inputMonitoringGranted_ = granted;
    logger_.info("Input Monitoring permission result", {{"granted", granted}});
    leave(join);
}

void PermissionManager::leave(const std::shared_ptr<Join>& join) {
    if (--join->running > 0) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    dispatcher_.mainQueue()->async([this, alive, join] {
        if (alive.expired()) {
            return;
        }
        const bool all = join->accessibility && join->inputMonitoring;
        logger_.info("All permissions completed", {{"accessibility", join->accessibility},
                                                   {"inputMonitoring", join->inputMonitoring},
                                                   {"allGranted", all}});
        if (auto completion = std::move(join->completion)) {
            completion(all);
        }
    });
}

void PermissionManager::retryAccessibilityCheck(int attempt, Completion completion) {
    if (attempt > maxRetries) {
        logger_.error("Accessibility permission denied after maximum retries",
                      {{"attempts", maxRetries}});
        openAccessibilitySettings();
        completion(false);
        return;
    }
    const double delay = attempt * retryDelay;
    logger_.info("Retrying accessibility permission check",
                 {{"attempt", attempt}, {"delay", delay}});
    std::weak_ptr<bool> alive = alive_;
    dispatcher_.asyncAfter(
        dispatcher_.mainQueue(), dispatch::durationFromSeconds(delay),
        dispatch::DispatchWorkItem::make([this, alive, attempt,
                                          completion = std::move(completion)]() mutable {
            if (alive.expired()) {
                return;
            }
            if (permissions_->accessibilityTrusted(false)) {
                logger_.success("Accessibility permission granted on retry",
                                {{"attempt", attempt}});
                completion(true);
                return;
            }
            logger_.warning("Accessibility permission still not granted", {{"attempt", attempt}});
            retryAccessibilityCheck(attempt + 1, std::move(completion));
        }));
}

}  // namespace quillmar
