// Window commands and outgoing requests of MainViewModel.
//
// Opening a window: closeAllWindows() queues a block that lowers all four flags and closes the
// shell's modal windows; the command then raises its own flag at once. The shell hears flag
// changes on the main queue behind work already queued, so it sees the lowering block run
// first and the raised value after it, and opens the requested window last.

#include "main_view_model.hpp"

namespace quillmar {

// The log records the flags as they stand at call time. They are lowered only later, when the
// queued block runs.
void MainViewModel::closeAllWindows() {
    logger_.warning("closeAllWindows invoked",
                    {{"showAddCredentialWindow", showAddCredentialWindow.get()},
                     {"showCredentialListWindow", showCredentialListWindow.get()},
                     {"showUserDetailsWindow", showUserDetailsWindow.get()},
                     {"showBiometricWindow", showBiometricWindow.get()},
                     {"isConnected", isConnected.get()},
                     {"isAuthenticated", isAuthenticated.get()},
                     {"ts", timestamp()}});
    onMain([](MainViewModel& self) {
        self.showAddCredentialWindow = false;
        self.showCredentialListWindow = false;
        self.showUserDetailsWindow = false;
        self.showBiometricWindow = false;
        // The shell is closed after all four flags are lowered, inside the same block. Nothing is
        // closed when no shell is attached.
        if (ShellServices* shell = self.shell()) {
            shell->closeAllModalWindows();
        }
    });
}

// Unlike the other show commands, this one checks the connection first. The whole step then runs
// as a queued main-queue block instead of on the calling thread.
void MainViewModel::showAddCredential() {
    logger_.info("MainViewModel showAddCredential called");
    if (!ensureConnected()) {
        return;
    }
    onMain([](MainViewModel& self) {
        self.closeAllWindows();
        self.showAddCredentialWindow = true;
        // Answered by a tab-information event that sets currentTabUrl; the result is ignored.
        self.send(UtilityRequestType::requestCurrentTabUrl);
    });
}

// This runs directly on the calling thread. The list request goes out through vanticQueue, so it
// never blocks the caller.
void MainViewModel::showCredentialList() {
    closeAllWindows();
    showCredentialListWindow = true;
    // While a URL-detected context is active the list shows its credentials instead.
    if (!hasActiveUrlDetectedContext(now())) {
        requestFirstThreeCredentials();
    }
}

void MainViewModel::showUserDetails() {
    closeAllWindows();
    showUserDetailsWindow = true;
    // The personal information is fetched only when none is stored, so reopening the window shows
    // the cached record without refreshing it.
    if (!personalInfo->has_value()) {
        requestPersonalInfoIfNeeded();
    }
}

void MainViewModel::showBiometric() {
    closeAllWindows();
    showBiometricWindow = true;
}

void MainViewModel::toggleLogoExpansion() {
    logger_.info("MainViewModel toggleLogoExpansion called");
    // The value is read and flipped in the same main-queue block, so two queued taps give two
    // flips rather than one.
    onMain([](MainViewModel& self) { self.isLogoExpanded = !self.isLogoExpanded.get(); });
}

// When connected, this returns true without touching errorMessage. Otherwise it sets the
// not-connected message and returns false, and the caller stops there.
bool MainViewModel::ensureConnected() {
    logger_.info("MainViewModel ensureConnected called");
    if (isConnected) {
        return true;
    }
    logger_.warning("MainViewModel ensureConnected !isConnected false");
    setErrorMessage(std::string(kNotConnectedMessage));
    return false;
}

// Like the other request helpers below, this sends from vanticQueue and only logs a failed send.
// The user is shown no error.
void MainViewModel::requestFirstThreeCredentials() {
    logger_.info("MainViewModel requestFirstThreeCredentials called");
    onVantic([self = shared_from_this()] {
        if (!self->send(UtilityRequestType::getFirstThreeCredentials)) {
            self->logger_.warning("First three credentials request not sent");
        }
    });
}

void MainViewModel::requestPersonalInfoIfNeeded() {
    logger_.info("MainViewModel requestPersonalInfoIfNeeded called");
    onVantic([self = shared_from_this()] {
        if (!self->send(UtilityRequestType::getPersonalInfo)) {
            self->logger_.warning("On-demand personal info request not sent");
        }
    });
}

void MainViewModel::requestSearchCredentials(std::string query) {
    logger_.info("MainViewModel requestSearchCredentials called");
    onVantic([self = shared_from_this(), query = std::move(query)] {
        if (!self->send(UtilityRequestType::searchCredentials, {{"text", query}})) {
            self->logger_.warning("Search credentials request not sent");
        }
    });
}

// This is the shared path for requests that carry no fields. The failure log names the request by
// its raw value.
void MainViewModel::sendUtilityAction(UtilityRequestType type) {
    onVantic([self = shared_from_this(), type] {
        if (!self->send(type)) {
            self->logger_.warning("Utility action not sent",
                                  {{"action", std::string(rawValue(type))}});
        }
    });
}

void MainViewModel::requestUrlFetchManual() {
    logger_.info("MainViewModel requestUrlFetchManual called");
    sendUtilityAction(UtilityRequestType::requestUrlFetchManual);
}

// Unlike the request helpers above, this sends on the calling thread. The failure log keeps
// instanceId and passtype but never the credential data.
void MainViewModel::triggerChromeViroduda(const std::string& instanceId,
                                          const std::string& credentialData,
                                          const std::string& passtype) {
    const bool sent = send(
        UtilityRequestType::triggerChromeViroduda,
        {{"instance_id", instanceId}, {"credential_data", credentialData}, {"passtype", passtype}});
    if (!sent) {
        logger_.warning("triggerChromeViroduda: message not sent",
                        {{"instanceId", instanceId}, {"passtype", passtype}});
    }
}

// This also sends on the calling thread, and credentialData is likewise left out of the log.
void MainViewModel::triggerWebviewViroduda(const std::string& credentialData,
                                           const std::string& passtype) {
    const bool sent = send(UtilityRequestType::triggerWebviewViroduda,
                           {{"credential_data", credentialData}, {"passtype", passtype}});
    if (!sent) {
        logger_.warning("triggerWebviewViroduda: message not sent", {{"passtype", passtype}});
    }
}

}  // namespace quillmar
