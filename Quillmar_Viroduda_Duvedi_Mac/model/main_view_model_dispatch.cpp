// The entry point of incoming utility events and the handlers of the three replies to requests
// (first three credentials, personal information, add-credential result).

#include "main_view_model.hpp"
#include "unicode_text.hpp"

namespace quillmar {

// An event passes three checks in order: valid UTF-8, a decodable envelope and a known type.
// Failing any of them logs the problem and drops the event. Decoding the inner data is left to
// each handler.
void MainViewModel::handleUtilityEvent(std::string_view payload) {
    logger_.debug("Utility event received");
    if (!isValidUtf8(payload)) {
        logger_.error("Utility event payload is not valid UTF-8");
        return;
    }
    auto envelope = decodeUtilityEventEnvelope(payload);
    if (!envelope) {
        // The description names positions and keys only, never the text's content.
        logger_.error("Failed to decode utility event envelope",
                      {{"error", envelope.error().description}});
        return;
    }
    const auto type = lookupUtilityEventType(envelope.value().type);
    // An unknown type is logged only at debug level and is otherwise ignored.
    if (!type) {
        logger_.debug("Unhandled utility event type", {{"type", envelope.value().type}});
        return;
    }
    logger_.trace("Utility event decoded",
                  {{"type", std::string(rawValue(*type))}, {"ts", timestamp()}});

    const OptionalData& data = envelope.value().data;
    switch (*type) {
        case UtilityEventType::bluetoothEvent:
            return handleBluetoothEvent(data);
        // Both event types carry data that handleDbEvent reads, so they share one handler.
        case UtilityEventType::dbEvent:
        case UtilityEventType::urlDetectedPass:
            return handleDbEvent(data);
        case UtilityEventType::generalEvent:
            return handleGeneralEvent(data);
        case UtilityEventType::utilityButtonEvent:
            return handleUtilityButtonEvent(data);
        case UtilityEventType::connection:
            return handleConnectionEvent(data);
        case UtilityEventType::macAuthAppData:
            return handleMacAuthAppData(data);
        case UtilityEventType::macFirstThreeCredentials:
            return handleFirstThreeCredentials(data);
        case UtilityEventType::macBleConnectionStatus:
            return handleBleConnectionStatus(data);
        case UtilityEventType::macPersonalInfo:
            return handlePersonalInfo(data);
        case UtilityEventType::macAddCredentialResult:
            return handleAddCredentialResult(data);
        case UtilityEventType::chromeSessionClosed:
            return handleChromeSessionClosed(data);
    }
}

// Decoding happens on the calling thread; only the decoded list is moved to the main queue for
// applying.
void MainViewModel::handleFirstThreeCredentials(const OptionalData& data) {
    auto response = decodeEventData<FirstThreeCredentialsResponse>(
        data, "Failed to decode first three credentials response");
    if (!response) {
        return;
    }
    onMain([passes = std::move(response->credentials)](MainViewModel& self) mutable {
        self.applyFirstThreeCredentials(std::move(passes));
    });
}

void MainViewModel::handlePersonalInfo(const OptionalData& data) {
    auto response =
        decodeEventData<PersonalInfoResponse>(data, "Failed to decode personal info response");
    if (!response) {
        return;
    }
    // An answer without a usable record clears what was shown before.
    std::optional<UsableMainDataType> record;
    if (response->personal_info) {
        // personal_info holds an encoded record of its own, which is decoded a second time here,
        // before the main-queue hop.
        record = decodeUtilityPayload<UsableMainDataType>(*response->personal_info);
    }
    onMain([record = std::move(record)](MainViewModel& self) mutable {
        self.applyPersonalInfo(std::move(record));
    });
}

// When no add-credential request is in flight, finishAddCredential finds no completion to call, so
// a late result only rewrites errorMessage. A missing code on a failure becomes the generic
// failure code there.
void MainViewModel::handleAddCredentialResult(const OptionalData& data) {
    auto result = decodeEventData<MacAddCredentialResultResponse>(
        data, "Failed to decode mac add credential result response");
    if (!result) {
        return;  // the request stays pending until its acknowledgement timeout
    }
    onMain([result = *result](MainViewModel& self) {
        self.finishAddCredential(result.success, result.code);
    });
}

}  // namespace quillmar
