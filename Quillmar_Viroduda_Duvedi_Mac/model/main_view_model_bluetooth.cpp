// Bluetooth events: the biometric device's connection, its first message, the outcome of a
// fingerprint check and device errors, as the desktop app reports them.

#include "main_view_model.hpp"

namespace quillmar {

// Every state change here happens inside an onMain block, so the published Bluetooth fields are
// only written on the main queue. An event whose envelope data or inner payload fails to decode
// changes nothing and just returns.
void MainViewModel::handleBluetoothEvent(const OptionalData& data) {
    logger_.debug("Handling bluetooth event called");
    auto response =
        decodeEventData<BluetoothEventResponse>(data, "Failed to decode bluetoothevent response");
    if (!response) {
        return;
    }
    switch (lookupBluetoothEventType(response->type)) {
        case BluetoothEventType::deviceConnected:
            if (auto device = innerData<DeviceConnectionData>(response->data)) {
                onMain([device = std::move(*device)](MainViewModel& self) {
                    self.isBluetoothConnected = device.isConnected;
                    self.bleDeviceName = device.deviceName;
                    // A report with isConnected false still overwrites the device name but keeps
                    // the earlier bleFirstMessage value; only a connect clears it.
                    if (device.isConnected) {
                        self.bleFirstMessage = false;
                    }
                });
            }
            return;
        case BluetoothEventType::deviceDisconnected:
            // A disconnect clears all three fields without reading any payload, so it cannot fail
            // on bad data.
            onMain([](MainViewModel& self) {
                self.isBluetoothConnected = false;
                self.bleDeviceName = std::nullopt;
                self.bleFirstMessage = false;
            });
            return;
        case BluetoothEventType::bleFirstMessage:
            if (auto message = innerData<BleFirstMessagePayload>(response->data)) {
                // Only the flag is copied into the block; the field name blefirtstmsg is used as
                // the payload type declares it.
                onMain([flag = message->blefirtstmsg](MainViewModel& self) {
                    self.bleFirstMessage = flag;
                });
            }
            return;
        case BluetoothEventType::commandError:
            if (auto failure = innerData<CommandErrorData>(response->data)) {
                // The failure reason is turned into a code on the calling thread, and only that
                // code is carried to the main queue.
                onMain([code = bleAuthFailureCode(failure->reason)](MainViewModel& self) {
                    self.bleAuthError = code;
                });
            }
            return;
        case BluetoothEventType::authResponse:
            if (auto payload = innerData<BleAuthResponsePayload>(response->data)) {
                onMain([payload = std::move(*payload)](MainViewModel& self) {
                    self.applyBleAuthResponse(payload);
                });
            }
            return;
        case BluetoothEventType::deviceBusy:
            // A busy device shows the user the same generic failure code as other authentication
            // failures, while the raw type goes only to the trace log.
            onMain(
                [](MainViewModel& self) { self.bleAuthError = std::string(kGenericFailureCode); });
            logger_.trace("Bluetooth device busy", {{"purpose", response->type}});
            return;
        case BluetoothEventType::other:
            logger_.trace("Unhandled bluetoothevent type", {{"type", response->type}});
            return;
    }
}

// Called on the main queue. A failed check sets bleAuthError and leaves authDone untouched. A
// success clears the error and rebuilds authDone with the master-key fields kept from before, so a
// BLE success never erases an earlier mkey stamp.
void MainViewModel::applyBleAuthResponse(const BleAuthResponsePayload& payload) {
    if (!payload.authsuccess) {
        bleAuthError = bleAuthFailureCode(payload.reason);
        return;
    }
    bleAuthError = std::nullopt;
    const std::string stamp = timestamp();
    const std::optional<AuthDoneStruct>& previous = authDone;
    // The new struct is fully built from the reference before it is assigned. For example,
    // previous {mkey true, mkeytime t0} gives {true, t0, ble true, bletime stamp}, and no previous
    // gives {false, nullopt, true, stamp}.
    authDone = AuthDoneStruct{
        .mkey = previous ? previous->mkey : false,
        .mkeytime = previous ? previous->mkeytime : std::nullopt,
        .ble = true,
        .bletime = stamp,
    };
    logger_.info("BLE auth success: authDone stamped", {{"bletime", stamp}});
}

// The three status fields are applied together in one main-queue block, so observers never see a
// new connection state with an old device name.
void MainViewModel::handleBleConnectionStatus(const OptionalData& data) {
    auto status = decodeEventData<BleConnectionStatusResponse>(
        data, "Failed to decode BLE connection status response");
    if (!status) {
        return;
    }
    onMain([status = std::move(*status)](MainViewModel& self) {
        self.applyBleConnectionStatus(status.is_connected, status.device_name, status.blefirstmsg);
    });
}

}  // namespace quillmar
