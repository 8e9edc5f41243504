// Desktop login: every connected event asks the desktop app whether the user is signed in;
// while the answer is "not signed in" the question is repeated after 1, 2, 4, 8, 10, 10...
// seconds. The first signed-in answer after a signed-out state asks for the initial data.

#include <algorithm>

#include "main_view_model.hpp"

namespace quillmar {

void MainViewModel::requestDesktopLogin() {
    logger_.info("MainViewModel requestDesktopLogin called");
    onVantic([self = shared_from_this()] {
        if (!self->send(UtilityRequestType::checkMacLoginDoneRequest)) {
            self->logger_.warning("Desktop login request not sent");
        }
    });
}

void MainViewModel::scheduleDesktopLoginRetryIfNeeded(const MacAuthAppData& answer) {
    const bool wasAuthenticated = isAuthenticated;
    if (answer.isauth && !answer.pass.empty()) {
        pass = answer.pass;
        phone = answer.mobileno;
        isAuthenticated = true;
        maxAuthTime = answer.maxauthtime;
        resetDesktopLoginRetry();
        if (!wasAuthenticated) {
            requestInitialData();
        }
        return;
    }

    // Not signed in (a signed-in answer without a pass counts as not signed in).
    if (wasAuthenticated) {
        logger_.warning("Auth state changed to unauthenticated; clearing authenticated context",
                        {{"ts", timestamp()}});
        clearSignedInContext();
        abandonAddCredentialRequest();
    } else {
        logger_.trace("Ignoring repeated unauthenticated macauthappdata payload",
                      {{"isConnected", isConnected.get()},
                       {"showCredentialListWindow", showCredentialListWindow.get()},
                       {"urlDetectedContextActive", hasActiveUrlDetectedContext(now())},
                       {"ts", timestamp()}});
    }
    logger_.info("MainViewModel scheduleDesktopLoginRetryIfNeeded called");
    // A retry already pending keeps its deadline: repeated answers neither re-arm nor double.
    if (!desktopLoginRetryWorkItem_) {
        scheduleDesktopLoginRetry();
    }
}

void MainViewModel::scheduleDesktopLoginRetry() {
    logger_.info("MainViewModel scheduleDesktopLoginRetry called");
    if (desktopLoginRetryWorkItem_) {
        desktopLoginRetryWorkItem_->cancel();
    }
    const double delay = desktopLoginRetryDelaySeconds_;
    desktopLoginRetryWorkItem_ = scheduleOnMain(delay, [](MainViewModel& self) {
        self.desktopLoginRetryWorkItem_.reset();
        self.requestDesktopLogin();
    });
    desktopLoginRetryDelaySeconds_ = std::min(2 * delay, kDesktopLoginRetryMaxDelaySeconds);
}

void MainViewModel::resetDesktopLoginRetry() {
    logger_.info("MainViewModel resetDesktopLoginRetry called");
    if (desktopLoginRetryWorkItem_) {
        desktopLoginRetryWorkItem_->cancel();
        desktopLoginRetryWorkItem_.reset();
    }
    desktopLoginRetryDelaySeconds_ = kDesktopLoginRetryInitialDelaySeconds;
}

void MainViewModel::cancelPendingDisconnectCleanup() {
    if (pendingDisconnectWorkItem_) {
        logger_.info("Disconnect cleanup canceled",
                     {{"isConnected", isConnected.get()}, {"ts", timestamp()}});
        pendingDisconnectWorkItem_->cancel();
    }
    pendingDisconnectWorkItem_.reset();
}

void MainViewModel::requestInitialData() {
    logger_.debug("Requesting initial data called");
    onVantic([self = shared_from_this()] {
        if (!self->send(UtilityRequestType::getFirstThreeCredentials)) {
            self->logger_.warning("First three credentials request not sent");
        }
        if (!self->send(UtilityRequestType::getBleConnectionStatus)) {
            self->logger_.warning("BLE connection status request not sent");
        }
        if (!self->send(UtilityRequestType::getPersonalInfo)) {
            self->logger_.warning("Personal info request not sent");
        }
    });
}

}  // namespace quillmar
