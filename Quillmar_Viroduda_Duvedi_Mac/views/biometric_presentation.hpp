#pragma once
// What the biometric panel shows, as a function of the model's device and authentication values
// and the panel's two in-flight flags: the device side (name, status, connection button,
// scanning box) and the authentication side (status, countdown, authenticate button).

#include <cstdint>
#include <optional>
#include <string>

namespace quillmar::views {

struct BiometricInputs {
    bool isBluetoothConnected = false;
    bool bleFirstMessage = false;
    std::optional<std::string> bleDeviceName;
    bool isConnecting = false;                   // a connect or disconnect request is in flight
    bool isAuthenticating = false;               // an authentication request is in flight
    bool authBle = false;                        // authDone is present with ble true
    std::optional<std::int64_t> timerRemaining;  // whole seconds; nothing once expired
    std::int64_t maxAuthTime = 5;                // minutes

    bool operator==(const BiometricInputs&) const = default;
};

enum class DeviceState { disconnected, scanning, establishing, ready, disconnecting };

struct DeviceSide {
    DeviceState state = DeviceState::disconnected;
    std::string name;    // "No Device" while disconnected
    std::string status;  // "Connected" (green) or "Disconnected" (red)
    // Only while connected: "Device Ready" (green) or "Establishing Connection..." (red).
    std::optional<std::string> readiness;
    std::string buttonTitle;
    bool buttonEnabled = true;
    bool buttonDisconnects = false;  // red button
    bool showsScanBox = false;

    bool operator==(const DeviceSide&) const = default;
};

enum class AuthState { idle, authenticating, active, expired };

struct AuthSide {
    AuthState state = AuthState::idle;
    // False: only the hint "Connect your biometric device to authenticate".
    bool showsCard = false;
    std::string status;  // "Authenticated", "Auth Expired" or "Touch sensor · valid for N min"
    std::optional<std::string> countdown;  // "Expires in 02:05" while active
    bool showsButton = false;
    std::string buttonTitle;
    bool buttonEnabled = false;

    bool operator==(const AuthSide&) const = default;
};

inline constexpr const char* kConnectDeviceHint = "Connect your biometric device to authenticate";
inline constexpr const char* kScanHint =
    "Device not found yet. Try switching the device off and on again.";
inline constexpr double kScanFillSeconds = 60.0;

bool isDeviceReady(const BiometricInputs& inputs);
DeviceSide deviceSide(const BiometricInputs& inputs);
AuthSide authSide(const BiometricInputs& inputs);

// "MM:SS" with whole minutes uncapped: 125 → "02:05", 7200 → "120:00".
std::string formatCountdown(std::int64_t seconds);
// "Touch sensor · valid for N min" with N = max(maxAuthTime, 1).
std::string validForText(std::int64_t maxAuthTime);

// The scan bar fills in 60 s and then stays full; it never shows less than empty.
double scanProgress(double elapsedSeconds);
// "37%" for 37.9.
std::string scanPercentText(double progress);
// Shown once the bar has passed a quarter, not at exactly 25.
bool showsScanHint(double progress);

}  // namespace quillmar::views
