/*
 * Turns the panel's inputs into what it shows, with no state of its own: deviceSide and authSide
 * are recomputed from a BiometricInputs value each time, and the text helpers format the
 * countdown, the validity text and the scan bar. Because both results compare with ==, a caller
 * can keep the last pair and repaint only when one differs.
 */
#include "biometric_presentation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillmar::views {

bool isDeviceReady(const BiometricInputs& inputs) {
    return inputs.isBluetoothConnected && inputs.bleFirstMessage;
}

DeviceSide deviceSide(const BiometricInputs& inputs) {
    const bool connected = inputs.isBluetoothConnected;
    const bool connecting = inputs.isConnecting;
    DeviceSide side;
    if (connected) {
        // While connected, a request in flight can only be a disconnect; otherwise readiness needs
        // both the link and the device's first message.
        side.state = connecting              ? DeviceState::disconnecting
                     : isDeviceReady(inputs) ? DeviceState::ready
                                             : DeviceState::establishing;
        // The model's device name is used when present; the fallback text appears only while
        // connected.
        side.name = inputs.bleDeviceName.value_or("No Device Connected");
        side.status = "Connected";
        side.readiness = isDeviceReady(inputs) ? "Device Ready" : "Establishing Connection...";
        side.buttonTitle = connecting ? "Disconnecting..." : "Disconnect";
    } else {
        // The readiness line is left empty here, so the panel shows it only while connected.
        side.state = connecting ? DeviceState::scanning : DeviceState::disconnected;
        side.name = "No Device";
        side.status = "Disconnected";
        side.buttonTitle = connecting ? "Connecting..." : "Connect";
    }
    // Either request in flight disables the button, so a second connect or disconnect cannot
    // start.
    side.buttonEnabled = !connecting;
    side.buttonDisconnects = connected;
    // The scanning box appears only while connecting from the disconnected state, not while
    // disconnecting.
    side.showsScanBox = connecting && !connected;
    return side;
}

AuthSide authSide(const BiometricInputs& inputs) {
    const bool active = inputs.authBle && inputs.timerRemaining.has_value();
    AuthSide side;
    // The order matters: an active session wins over an authentication in flight, and expired
    // means authBle is set but no whole second remains.
    side.state = active                    ? AuthState::active
                 : inputs.isAuthenticating ? AuthState::authenticating
                 : inputs.authBle          ? AuthState::expired
                                           : AuthState::idle;
    // An active session keeps the card shown after the device disconnects, until the countdown
    // ends.
    side.showsCard = inputs.isBluetoothConnected || active;
    if (active) {
        side.status = "Authenticated";
        side.countdown = "Expires in " + formatCountdown(*inputs.timerRemaining);
    } else if (inputs.authBle) {
        side.status = "Auth Expired";
    } else {
        side.status = validForText(inputs.maxAuthTime);
    }
    side.showsButton = side.showsCard && !active;
    if (side.showsButton) {
        side.buttonTitle = inputs.isAuthenticating ? "Authenticating..."
                           : isDeviceReady(inputs) ? "Authenticate"
                                                   : "Waiting for Device...";
        // Enabled only when the device is ready and no request is in flight. Otherwise the title
        // says why the button is disabled.
        side.buttonEnabled = !inputs.isAuthenticating && isDeviceReady(inputs);
    }
    return side;
}

std::string formatCountdown(std::int64_t seconds) {
    const std::int64_t minutes = seconds / 60;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds - minutes * 60));
    return text;
}

std::string validForText(std::int64_t maxAuthTime) {
    // The same floor of one minute is applied by biometricSessionEnd, so a maxAuthTime of 0 reads
    // "valid for 1 min" and lasts 60 s.
    return "Touch sensor · valid for " + std::to_string(std::max<std::int64_t>(maxAuthTime, 1)) +
           " min";
}

double scanProgress(double elapsedSeconds) {
    // The wall clock may be set back while scanning; the bar does not go below empty.
    return std::clamp(elapsedSeconds / kScanFillSeconds * 100.0, 0.0, 100.0);
}

std::string scanPercentText(double progress) {
    return std::to_string(static_cast<long long>(std::trunc(progress))) + "%";
}

bool showsScanHint(double progress) {
    // At 15 s the bar is at exactly 25 and gives no hint; any time after that shows it.
    return progress > 25.0;
}

}  // namespace quillmar::views
