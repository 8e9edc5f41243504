// Sign-in, authentication and connection events. A lost connection clears the signed-in state
// only when it has not come back within the 10 s grace period.

#include "main_view_model.hpp"

namespace quillmar {

namespace {

// The connection event's data for the debug log: the decoded flag when the data is what the
// core library sends, otherwise only its shape, so that no stray payload content is logged.
std::string describeConnectionData(const std::optional<JSONValue>& data) {
    if (!data) {
        return "nil";
    }
    if (auto status = decodeUtilityPayload<ConnectionStatusPayload>(*data)) {
        return status->connected ? R"({"connected":true})" : R"({"connected":false})";
    }
    switch (data->kind()) {
        case JSONValue::Kind::string:
            return "<string>";
        case JSONValue::Kind::number:
            return "<number>";
        case JSONValue::Kind::boolean:
            return "<boolean>";
        case JSONValue::Kind::array:
            return "<array>";
        case JSONValue::Kind::object:
            return "<object>";
        case JSONValue::Kind::null:
            return "null";
    }
    return "<value>";
}

}  // namespace

void MainViewModel::handleGeneralEvent(const OptionalData& data) {
    logger_.debug("Handling general event called");
    auto response =
        decodeEventData<GeneralEventResponse>(data, "Failed to decode generalevent response");
    if (!response) {
        return;
    }
    const auto type =
        knownKind(lookupGeneralEventType(response->type), "generalevent", response->type);
    if (!type) {
        return;
    }
    switch (*type) {
        case GeneralEventType::initDone:
            onMain([](MainViewModel& self) { self.initDone = true; });
            return;
        case GeneralEventType::loginDone: {
            auto appData = innerData<AppDataData>(response->data);
            if (!appData) {
                return;
            }
            onMain([appData = std::move(*appData)](MainViewModel& self) {
                self.phone = appData.mobileno;
                self.pass = appData.pass.value_or(std::string());
            });
            return;
        }
        case GeneralEventType::authDone: {
            auto payload = innerData<AuthDonePayload>(response->data);
            if (!payload) {
                return;
            }
            onMain([record = payload->authdone](MainViewModel& self) { self.authDone = record; });
            return;
        }
        case GeneralEventType::logout:
            onMain([](MainViewModel& self) { self.applyLogout(); });
            return;
    }
}

void MainViewModel::applyLogout() {
    endSignedInSession(SessionEnd::logout);
}

// The one reset of a signed-in session, for a logout and for the disconnect clean-up. They
// differ only before the Bluetooth fields: a logout also empties the pass lists and clears the
// current tab after the URL context, in the order its observers see.
void MainViewModel::endSignedInSession(SessionEnd end) {
    if (end == SessionEnd::disconnect) {
        clearSignedInContext();
    } else {
        forgetDecodedTexts();
        isAuthenticated = false;
        phone = std::string();
        pass = std::string();
        passData = {};
        searchPassData = {};
        clearPageAndProfileContext();
    }
    isBluetoothConnected = false;
    bleDeviceName = std::nullopt;
    bleFirstMessage = false;
    bleAuthError = std::nullopt;
    abandonAddCredentialRequest();
    closeAllWindows();
}

void MainViewModel::handleUtilityButtonEvent(const OptionalData& data) {
    logger_.debug("Handling utility button event called");
    auto response = decodeEventData<UtilityButtonEventResponse>(
        data, "Failed to decode utilitybuttonevent response");
    if (!response) {
        return;
    }
    const auto type = knownKind(lookupUtilityButtonEventType(response->type), "utilitybuttonevent",
                                response->type);
    if (!type) {
        return;
    }
    switch (*type) {
        case UtilityButtonEventType::utilityFormWindowClosed:
            logger_.trace("Utility form window closed event ignored");
            return;
        case UtilityButtonEventType::currentTabInfo: {
            auto info = innerData<CurrentTabInfo>(response->data);
            if (!info) {
                return;
            }
            onMain([url = info->weburl](MainViewModel& self) { self.currentTabUrl = url; });
            return;
        }
    }
}

void MainViewModel::handleConnectionEvent(const OptionalData& data) {
    logger_.debug("Handling connection event called",
                  {{"raw", describeConnectionData(data)}, {"ts", timestamp()}});
    auto status = decodeEventData<ConnectionStatusPayload>(
        data, "handleConnectionEvent Failed to decode connection event payload");
    if (!status) {
        return;
    }
    onMain([connected = status->connected](MainViewModel& self) {
        self.applyConnectionEvent(connected);
    });
}

void MainViewModel::applyConnectionEvent(bool connected) {
    ++connectionEventSequence_;
    logger_.info("Connection event decoded", {{"seq", connectionEventSequence_},
                                              {"connected", connected},
                                              {"previousConnected", isConnected.get()},
                                              {"ts", timestamp()}});
    isConnected = connected;
    if (connected) {
        // Every connected event, repeated or not, asks for the login state again.
        cancelPendingDisconnectCleanup();
        resetDesktopLoginRetry();
        requestDesktopLogin();
    } else {
        scheduleDisconnectCleanup();
    }
}

void MainViewModel::scheduleDisconnectCleanup() {
    // Repeated disconnect events restart the full grace period.
    cancelPendingDisconnectCleanup();
    logger_.warning("Disconnect cleanup scheduled",
                    {{"graceSeconds", kDisconnectGracePeriodSeconds}, {"ts", timestamp()}});
    const std::int64_t armedAtSequence = connectionEventSequence_;
    pendingDisconnectWorkItem_ =
        scheduleOnMain(kDisconnectGracePeriodSeconds, [armedAtSequence](MainViewModel& self) {
            if (self.isConnected || self.connectionEventSequence_ != armedAtSequence) {
                self.logger_.info("Disconnect cleanup skipped because connection recovered",
                                  {{"ts", self.timestamp()}});
                return;
            }
            self.onMain([armedAtSequence](MainViewModel& model) {
                model.runDisconnectCleanup(armedAtSequence);
            });
        });
}

// What the user's signed-in session left in the model: sign-in details, the secrets and the
// detected-URL context. Shared by a sign-out answer and the disconnect clean-up.
void MainViewModel::clearSignedInContext() {
    forgetDecodedTexts();
    isAuthenticated = false;
    phone = std::string();
    pass = std::string();
    currentTabUrl = std::nullopt;
    urlDetectedDetails = std::nullopt;
    urlDetectedReceivedAt = std::nullopt;
    chromeSessionPasses = {};
    personalInfo = std::nullopt;
    authDone = std::nullopt;
}

void MainViewModel::runDisconnectCleanup(std::int64_t armedAtSequence) {
    // A connection event applied since the timer was armed (for instance a reconnect that was
    // already queued when the timer fired) means this clean-up is out of date.
    if (connectionEventSequence_ != armedAtSequence) {
        logger_.info("Disconnect cleanup skipped because connection recovered",
                     {{"ts", timestamp()}});
        return;
    }
    logger_.warning("Disconnect cleanup executing", {{"ts", timestamp()}});
    resetDesktopLoginRetry();
    endSignedInSession(SessionEnd::disconnect);
}

void MainViewModel::handleMacAuthAppData(const OptionalData& data) {
    logger_.info("Handling mac auth app data called");
    auto answer = decodeEventData<MacAuthAppData>(
        data, "Failed to decode mac auth app data payload", LogLevel::error);
    if (!answer) {
        return;
    }
    onMain([answer = std::move(*answer)](MainViewModel& self) {
        self.scheduleDesktopLoginRetryIfNeeded(answer);
    });
}

}  // namespace quillmar
