// What the biometric panel shows for each device and authentication state.

#include <gtest/gtest.h>

#include <limits>

#include "biometric_presentation.hpp"

namespace {

using namespace quillmar::views;

// Each case sets three inputs and expects the whole DeviceSide at once: state, name, connection
// text, optional status, button title and three flags. While disconnected, connecting means
// scanning; while connected, it means disconnecting, and the first message decides between
// establishing and ready.
TEST(BiometricDeviceSide, FiveStates) {
    const struct {
        bool connected, firstMessage, connecting;
        DeviceSide expected;
    } cases[] = {
        {false,
         false,
         false,
         {DeviceState::disconnected, "No Device", "Disconnected", std::nullopt, "Connect", true,
          false, false}},
        // The first-message flag means nothing while disconnected.
        {false,
         true,
         true,
         {DeviceState::scanning, "No Device", "Disconnected", std::nullopt, "Connecting...", false,
          false, true}},
        {true,
         false,
         false,
         {DeviceState::establishing, "Reader-7", "Connected", "Establishing Connection...",
          "Disconnect", true, true, false}},
        {true,
         true,
         false,
         {DeviceState::ready, "Reader-7", "Connected", "Device Ready", "Disconnect", true, true,
          false}},
        {true,
         true,
         true,
         {DeviceState::disconnecting, "Reader-7", "Connected", "Device Ready", "Disconnecting...",
          false, true, false}},
    };
    // Every case supplies a device name, yet both disconnected states still show "No Device".
    for (const auto& c : cases) {
        BiometricInputs inputs;
        inputs.isBluetoothConnected = c.connected;
        inputs.bleFirstMessage = c.firstMessage;
        inputs.isConnecting = c.connecting;
        inputs.bleDeviceName = "Reader-7";
        EXPECT_EQ(deviceSide(inputs), c.expected) << c.expected.buttonTitle;
    }
    // A connected device with no name falls back to "No Device Connected".
    BiometricInputs unnamed;
    unnamed.isBluetoothConnected = true;
    EXPECT_EQ(deviceSide(unnamed).name, "No Device Connected");
}

// The auth side is built from connection, first message, authenticating, authBle and
// timerRemaining; maxAuthTime only feeds the "valid for N min" text.
TEST(BiometricAuthSide, FourStatesAndTheButton) {
    BiometricInputs ready;
    ready.isBluetoothConnected = true;
    ready.bleFirstMessage = true;
    ready.maxAuthTime = 5;

    const AuthSide idle = authSide(ready);
    EXPECT_EQ(idle.state, AuthState::idle);
    EXPECT_EQ(idle.status, "Touch sensor · valid for 5 min");
    EXPECT_TRUE(idle.showsButton);
    EXPECT_EQ(idle.buttonTitle, "Authenticate");
    EXPECT_TRUE(idle.buttonEnabled);

    // Without the first message the button stays, but it is disabled and waits for the device.
    BiometricInputs establishing = ready;
    establishing.bleFirstMessage = false;
    EXPECT_EQ(authSide(establishing).buttonTitle, "Waiting for Device...");
    EXPECT_FALSE(authSide(establishing).buttonEnabled);

    BiometricInputs authenticating = ready;
    authenticating.isAuthenticating = true;
    const AuthSide busy = authSide(authenticating);
    EXPECT_EQ(busy.state, AuthState::authenticating);
    EXPECT_EQ(busy.buttonTitle, "Authenticating...");
    EXPECT_FALSE(busy.buttonEnabled);

    // authBle with time left is the active state. The countdown replaces the button, and 125 s
    // formats as "Expires in 02:05".
    BiometricInputs active = ready;
    active.authBle = true;
    active.timerRemaining = 125;
    const AuthSide on = authSide(active);
    EXPECT_EQ(on.state, AuthState::active);
    EXPECT_EQ(on.status, "Authenticated");
    EXPECT_EQ(on.countdown, "Expires in 02:05");
    EXPECT_FALSE(on.showsButton);

    // An active authentication keeps the card after the device has gone.
    active.isBluetoothConnected = false;
    EXPECT_TRUE(authSide(active).showsCard);

    // authBle with timerRemaining left unset is the expired state, which offers Authenticate again
    // and has no countdown.
    BiometricInputs expired = ready;
    expired.authBle = true;
    const AuthSide off = authSide(expired);
    EXPECT_EQ(off.state, AuthState::expired);
    EXPECT_EQ(off.status, "Auth Expired");
    EXPECT_EQ(off.countdown, std::nullopt);
    EXPECT_EQ(off.buttonTitle, "Authenticate");

    // Disconnected without a valid authentication: only the hint.
    expired.isBluetoothConnected = false;
    EXPECT_FALSE(authSide(expired).showsCard);
    EXPECT_FALSE(authSide(expired).showsButton);
}

// Minutes are never folded into hours (7200 gives "120:00"), and the int64 maximum still formats
// without overflow.
TEST(BiometricFormatting, CountdownValidityAndScan) {
    EXPECT_EQ(formatCountdown(125), "02:05");
    EXPECT_EQ(formatCountdown(1), "00:01");
    EXPECT_EQ(formatCountdown(3599), "59:59");
    EXPECT_EQ(formatCountdown(7200), "120:00");
    EXPECT_EQ(formatCountdown(std::numeric_limits<std::int64_t>::max()), "153722867280912930:07");

    // The minute count is raised to at least 1, so 0 and -1 both read "1 min".
    EXPECT_EQ(validForText(0), "Touch sensor · valid for 1 min");
    EXPECT_EQ(validForText(-1), "Touch sensor · valid for 1 min");
    EXPECT_EQ(validForText(std::numeric_limits<std::int64_t>::max()),
              "Touch sensor · valid for 9223372036854775807 min");

    // Progress grows with the elapsed seconds, 15 s giving 25. It is capped at 100 for 600 s and
    // held at 0 for negative input.
    EXPECT_DOUBLE_EQ(scanProgress(0), 0);
    EXPECT_DOUBLE_EQ(scanProgress(15), 25);
    EXPECT_DOUBLE_EQ(scanProgress(600), 100);
    EXPECT_DOUBLE_EQ(scanProgress(-10), 0) << "a clock set back shows an empty bar, not -16%";
    // The hint appears only once progress passes 25, not when it equals 25.
    EXPECT_FALSE(showsScanHint(scanProgress(15)));
    EXPECT_TRUE(showsScanHint(scanProgress(15.1)));
    // The percent text truncates rather than rounds, so 37.9 shows "37%".
    EXPECT_EQ(scanPercentText(37.9), "37%");
    EXPECT_EQ(scanPercentText(100), "100%");
}

}  // namespace
