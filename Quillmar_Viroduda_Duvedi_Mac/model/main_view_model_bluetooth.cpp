// Bluetooth events: the biometric device's connection, its first message, the outcome of a
// fingerprint check and device errors, as the desktop app reports them.

#include "main_view_model.hpp"

namespace quillmar {

void MainViewModel::handleBluetoothEvent(const OptionalData& data) {
    logger_.debug("Handling bluetooth event called");
    if (!data) {
        return;
    }
    auto response = decodeUtilityPayload<BluetoothEventResponse>(*data);
    if (!response) {
        logger_.warning("Failed to decode bluetoothevent response");
        return;
    }
    // Decodes the inner data as T; nothing (silently) when it is absent or does not decode.
    const auto innerAs = [&response]<class T>(std::type_identity<T>) -> std::optional<T> {
        if (!response->data) {
            return std::nullopt;
        }
        return decodeUtilityPayload<T>(*response->data);
    };

    switch (lookupBluetoothEventType(response->type)) {
        case BluetoothEventType::deviceConnected:
            if (auto device = innerAs(std::type_identity<DeviceConnectionData>{})) {
                onMain([device = std::move(*device)](MainViewModel& self) {
                    self.isBluetoothConnected = device.isConnected;
                    self.bleDeviceName = device.deviceName;
                    if (device.isConnected) {
                        self.bleFirstMessage = false;
                    }
                });
            }
            return;
        case BluetoothEventType::deviceDisconnected:
            onMain([](MainViewModel& self) {
                self.isBluetoothConnected = false;
                self.bleDeviceName = std::nullopt;
                self.bleFirstMessage = false;
            });
            return;
        case BluetoothEventType::bleFirstMessage:
            if (auto message = innerAs(std::type_identity<BleFirstMessagePayload>{})) {
                onMain([flag = message->blefirtstmsg](MainViewModel& self) {
                    self.bleFirstMessage = flag;
                });
            }
            return;
        case BluetoothEventType::commandError:
            if (auto failure = innerAs(std::type_identity<CommandErrorData>{})) {
                onMain([code = bleAuthFailureCode(failure->reason)](MainViewModel& self) {
                    self.bleAuthError = code;
                });
            }
            return;
        case BluetoothEventType::authResponse:
            if (auto payload = innerAs(std::type_identity<BleAuthResponsePayload>{})) {
                onMain([payload = std::move(*payload)](MainViewModel& self) {
                    self.applyBleAuthResponse(payload);
                });
            }
            return;
        case BluetoothEventType::deviceBusy:
            onMain(
                [](MainViewModel& self) { self.bleAuthError = std::string(kGenericFailureCode); });
            logger_.trace("Bluetooth device busy", {{"purpose", response->type}});
            return;
        case BluetoothEventType::other:
            logger_.trace("Unhandled bluetoothevent type", {{"type", response->type}});
            return;
    }
}

void MainViewModel::applyBleAuthResponse(const BleAuthResponsePayload& payload) {
    if (!payload.authsuccess) {
        bleAuthError = bleAuthFailureCode(payload.reason);
        return;
    }
    bleAuthError = std::nullopt;
    const std::string stamp = timestamp();
    const std::optional<AuthDoneStruct>& previous = authDone;
    authDone = AuthDoneStruct{
        .mkey = previous ? previous->mkey : false,
        .mkeytime = previous ? previous->mkeytime : std::nullopt,
        .ble = true,
        .bletime = stamp,
    };
    logger_.info("BLE auth success: authDone stamped", {{"bletime", stamp}});
}

void MainViewModel::handleBleConnectionStatus(const OptionalData& data) {
    if (!data) {
        return;
    }
    auto status = decodeUtilityPayload<BleConnectionStatusResponse>(*data);
    if (!status) {
        logger_.warning("Failed to decode BLE connection status response");
        return;
    }
    onMain([status = std::move(*status)](MainViewModel& self) {
        self.applyBleConnectionStatus(status.is_connected, status.device_name, status.blefirstmsg);
    });
}

}  // namespace quillmar
