// The desktop-login loop with its back-off, and the connection events with their 10 s grace
// period, on the virtual clock.

#include <gtest/gtest.h>

#include "main_view_model_test_support.hpp"

namespace {

using namespace std::chrono_literals;
using qv_test::passJson;
using qv_test::ViewModelTest;

// LoginTest adds helpers that send auth payloads and measure on the virtual clock how long the
// model waits before its next desktop-login request.
class LoginTest : public ViewModelTest {
  protected:
    // An unauthenticated payload with an empty pass and phone; the tests expect the model to
    // answer one of these by arming a login retry.
    void notSignedIn() {
        deliver("macauthappdata",
                {{"isauth", false}, {"pass", ""}, {"mobileno", ""}, {"maxauthtime", 5}});
    }
    // Defaults to pass "pp" with a max auth time of 9, so tests can compare later payloads against
    // them; an empty pass is used to check that such a payload counts as not signed in.
    void signedIn(const std::string& pass = "pp", int maxAuthTime = 9) {
        deliver(
            "macauthappdata",
            {{"isauth", true}, {"pass", pass}, {"mobileno", "555"}, {"maxauthtime", maxAuthTime}});
    }
    // Counts every "maclogindonerequest" sent so far, not just distinct ones, so a doubled request
    // shows up as an extra count.
    int loginRequests() const {
        const auto types = sentTypes();
        return static_cast<int>(std::count(types.begin(), types.end(), "maclogindonerequest"));
    }
    // Seconds until the next login request leaves, measured by letting time pass.
    double secondsUntilNextLoginRequest() {
        const int before = loginRequests();
        // Polls in 0.1 s steps for up to 200 steps, so a wait longer than 20 s is never found.
        for (int tenths = 1; tenths <= 200; ++tenths) {
            advanceSeconds(0.1);
            if (loginRequests() > before) {
                // Floating division turns the step count into seconds, e.g. 10 steps give 1.0 and
                // 4 steps give 0.4.
                return tenths / 10.0;
            }
        }
        // No request within 20 s; -1 never equals a real delay, so the calling expectation fails.
        return -1;
    }
};

// The connect sends one request at once; each unauthenticated answer after that arms a retry whose
// delay doubles from 1 s and stops at 10 s.
TEST_F(LoginTest, NotSignedInAnswersBackOff1_2_4_8_10_10SecondsUntilAConnectResetsIt) {
    deliver("connection", {{"connected", true}});
    ASSERT_EQ(loginRequests(), 1);
    std::vector<double> delays;
    for (int i = 0; i < 6; ++i) {
        notSignedIn();
        delays.push_back(secondsUntilNextLoginRequest());
    }
    EXPECT_EQ(delays, (std::vector<double>{1, 2, 4, 8, 10, 10}));

    // A connected event resets the delay and asks again at once.
    notSignedIn();
    // After six answers the delay sits at its 10 s cap, and this answer arms a retry at that
    // delay.
    EXPECT_EQ(vm()->desktopLoginRetryDelaySeconds(), 10.0);
    const int before = loginRequests();
    deliver("connection", {{"connected", true}});
    EXPECT_EQ(loginRequests(), before + 1);
    EXPECT_EQ(vm()->desktopLoginRetryDelaySeconds(), 1.0);
    // A zero count shows the reconnect cancelled the pending 10 s timer as well as resetting the
    // delay.
    EXPECT_EQ(dispatcher.scheduledCount(), 0u) << "the pending retry was cancelled";
    notSignedIn();
    EXPECT_EQ(secondsUntilNextLoginRequest(), 1.0);
}

// The first answer arms a 1 s retry; the two answers sent 0.6 s later must not arm a second timer
// or restart the first one.
TEST_F(LoginTest, AnswerWhileARetryIsPendingNeitherRearmsNorDoubles) {
    deliver("connection", {{"connected", true}});
    notSignedIn();
    advanceSeconds(0.6);
    notSignedIn();
    notSignedIn();
    // 2.0 is the next delay after the armed 1 s retry, so the repeated answers did not double it
    // again.
    EXPECT_EQ(vm()->desktopLoginRetryDelaySeconds(), 2.0);
    EXPECT_EQ(logger.count("MainViewModel scheduleDesktopLoginRetry called"), 1);
    EXPECT_EQ(logger.count("Ignoring repeated unauthenticated macauthappdata payload"), 3);
    // 1 s minus the 0.6 s that already passed leaves 0.4 s; the tolerance allows for rounding in
    // the floating-point result.
    EXPECT_NEAR(secondsUntilNextLoginRequest(), 0.4, 1e-9);
}

// Only the first sign-in sends the three initial-data requests, in this order; a later sign-in
// only updates the stored values.
TEST_F(LoginTest, FirstSignInAsksForTheInitialDataInOrderAndLaterOnesDoNot) {
    deliver("connection", {{"connected", true}});
    notSignedIn();
    clearSent();
    signedIn("pp", 9);
    EXPECT_EQ(sentTypes(), (std::vector<std::string>{"getfirstthreecredentials",
                                                     "getbleconnectionstatus", "getpersonalinfo"}));
    EXPECT_EQ(vm()->pass.get(), "pp");
    EXPECT_EQ(vm()->phone.get(), "555");
    EXPECT_EQ(vm()->maxAuthTime.get(), 9);
    EXPECT_EQ(dispatcher.scheduledCount(), 0u) << "the retry was reset";

    clearSent();
    signedIn("pp2", 3);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(vm()->pass.get(), "pp2");
    EXPECT_EQ(vm()->maxAuthTime.get(), 3);
}

// The payload says isauth, but with an empty pass the model stays unauthenticated and arms one
// retry, even though no connected event came first.
TEST_F(LoginTest, SignedInWithAnEmptyPassCountsAsNotSignedIn) {
    signedIn("");
    EXPECT_FALSE(vm()->isAuthenticated.get());
    EXPECT_EQ(dispatcher.scheduledCount(), 1u);
}

// Signing out clears the phone, pass and current tab URL but keeps the credential list, and arms a
// retry that starts again at 1 s.
TEST_F(LoginTest, SigningOutClearsTheSessionButKeepsTheListsAndArmsARetry) {
    connectAndSignIn("pp");
    deliver("macfirstthreecredentials", {{"credentials", {passJson(1, "u1")}}});
    deliver("utilitybuttonevent",
            {{"type", "currenttabinfo"}, {"data", {{"weburl", "https://x.test"}}}});
    notSignedIn();
    auto& m = *vm();
    EXPECT_FALSE(m.isAuthenticated.get());
    EXPECT_TRUE(m.phone.get().empty());
    EXPECT_TRUE(m.pass.get().empty());
    EXPECT_FALSE(m.currentTabUrl->has_value());
    EXPECT_EQ(m.passData->size(), 1u);
    EXPECT_EQ(logger.count("Auth state changed to unauthenticated; clearing authenticated context"),
              1);
    EXPECT_EQ(secondsUntilNextLoginRequest(), 1.0);
}

// With the core refusing the send, the failure is logged and no timer is armed, so nothing asks
// again until another event does.
TEST_F(LoginTest, RefusedLoginRequestIsLoggedAndNotRetriedByItself) {
    coreAccepts = false;
    deliver("connection", {{"connected", true}});
    EXPECT_EQ(logger.count("Desktop login request not sent"), 1);
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
}

using ConnectionTest = ViewModelTest;

// A disconnect starts a 10 s grace timer, logged as a warning; a reconnect 4 s later cancels it,
// so 60 s more still clear nothing.
TEST_F(ConnectionTest, ReconnectWithinTheGracePeriodClearsNothing) {
    connectAndSignIn("pp");
    deliver("connection", {{"connected", false}});
    EXPECT_FALSE(vm()->isConnected.get());
    advanceSeconds(4);
    deliver("connection", {{"connected", true}});
    advanceSeconds(60);

    EXPECT_TRUE(vm()->isAuthenticated.get());
    EXPECT_EQ(vm()->pass.get(), "pp");
    EXPECT_EQ(logger.count("Disconnect cleanup scheduled"), 1);
    EXPECT_EQ(logger.count("Disconnect cleanup canceled"), 1);
    EXPECT_EQ(logger.count("Disconnect cleanup executing"), 0);
    const auto scheduled = logger.withMessage("Disconnect cleanup scheduled").at(0);
    EXPECT_EQ(scheduled.level, quillmar::LogLevel::warning);
    // Checks the JSON type as well as the value, so an integer 10 in the log record would fail.
    EXPECT_TRUE(scheduled.object["graceSeconds"].is_number_float());
    EXPECT_EQ(scheduled.object["graceSeconds"], 10.0);
}

// Checks both sides of the 10 s boundary: at 9.999 s the session is intact, and at 10 s the
// clean-up runs.
TEST_F(ConnectionTest, NoReconnectClearsTheSessionAfterExactlyTenSecondsButKeepsTheLists) {
    connectAndSignIn("pp");
    deliver("macfirstthreecredentials", {{"credentials", {passJson(1, "u1")}}});
    deliver("bluetoothevent", {{"type", "deviceConnected"},
                               {"data", {{"is_connected", true}, {"device_name", "Ring"}}}});
    // The timeline is cleared after the disconnect, so only actions taken by the clean-up are
    // checked below.
    shell.observe(*vm(), dispatcher);
    deliver("connection", {{"connected", false}});
    shell.timeline.clear();

    advanceSeconds(9.999);
    EXPECT_TRUE(vm()->isAuthenticated.get());
    advanceSeconds(0.001);
    auto& m = *vm();
    EXPECT_FALSE(m.isAuthenticated.get());
    EXPECT_TRUE(m.pass.get().empty());
    EXPECT_FALSE(m.isBluetoothConnected.get());
    EXPECT_FALSE(m.bleDeviceName->has_value());
    EXPECT_EQ(m.passData->size(), 1u) << "kept by the disconnect clean-up, unlike logout";
    EXPECT_EQ(logger.count("Disconnect cleanup executing"), 1);
    EXPECT_NE(std::find(shell.timeline.begin(), shell.timeline.end(), "closeAllModalWindows"),
              shell.timeline.end());
    // A reconnect after the grace period finds the session gone and asks again.
    clearSent();
    // After the clean-up the session is gone, so a reconnect sends exactly one login request and
    // nothing else.
    deliver("connection", {{"connected", true}});
    EXPECT_EQ(sentTypes(), std::vector<std::string>{"maclogindonerequest"});
}

// The second disconnect restarts the timer: it fires 10 s after that disconnect, not after the
// first, and runs only once.
TEST_F(ConnectionTest, DisconnectConnectDisconnectCleansUpOnceTenSecondsAfterTheLast) {
    connectAndSignIn();
    deliver("connection", {{"connected", false}});
    advanceSeconds(3);
    deliver("connection", {{"connected", true}});
    advanceSeconds(2);
    deliver("connection", {{"connected", false}});
    advanceSeconds(9.5);
    EXPECT_EQ(logger.count("Disconnect cleanup executing"), 0);
    advanceSeconds(0.5);
    EXPECT_EQ(logger.count("Disconnect cleanup executing"), 1);
    advanceSeconds(60);
    EXPECT_EQ(logger.count("Disconnect cleanup executing"), 1);
}

// The second disconnect comes 8 s after the first; the session ends 10 s after the second (18 s in
// all), not 10 s after the first.
TEST_F(ConnectionTest, RepeatedDisconnectsRestartTheFullGracePeriod) {
    connectAndSignIn();
    deliver("connection", {{"connected", false}});
    advanceSeconds(8);
    deliver("connection", {{"connected", false}});
    advanceSeconds(8);
    EXPECT_TRUE(vm()->isAuthenticated.get());
    advanceSeconds(2);
    EXPECT_FALSE(vm()->isAuthenticated.get());
}

// moveClock makes the timer due without running it; the raw event is then queued behind it, so the
// clean-up must check the connection state when it runs.
TEST_F(ConnectionTest, ReconnectQueuedWhenTheGraceTimerFiresIsNotWiped) {
    connectAndSignIn("pp");
    deliver("connection", {{"connected", false}});
    // The timer falls due and waits in the main queue; the reconnect event arrives right
    // behind it, before either has run.
    dispatcher.moveClock(10s);
    vm()->handleUtilityEvent(R"({"type":"connection","data":{"connected":true}})");
    run();

    EXPECT_TRUE(vm()->isConnected.get());
    EXPECT_TRUE(vm()->isAuthenticated.get());
    EXPECT_EQ(vm()->pass.get(), "pp");
    EXPECT_EQ(logger.count("Disconnect cleanup executing"), 0);
    EXPECT_EQ(logger.count("Disconnect cleanup skipped because connection recovered"), 1);
}

TEST_F(ConnectionTest, TwoConnectedEventsCountTwiceAndAskTwice) {
    deliver("connection", {{"connected", true}});
    // The data is a JSON string holding an object; it is decoded like object data and counts as a
    // second connected event.
    deliver(R"({"type":"connection","data":"{\"connected\":true}"})");  // data as a JSON string
    EXPECT_EQ(vm()->connectionEventSequence(), 2);
    EXPECT_EQ(sentTypes(),
              (std::vector<std::string>{"maclogindonerequest", "maclogindonerequest"}));
    const auto decoded = logger.withMessage("Connection event decoded");
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].object["previousConnected"], false);
    EXPECT_EQ(decoded[1].object["previousConnected"], true);
    EXPECT_EQ(decoded[1].object["seq"], 2);
    EXPECT_EQ(decoded[1].object["connected"], true);
}

// Each of the three payloads fails to decode and is logged; the event without data logs only the
// entry record, and none of the four changes the sequence or sends anything.
TEST_F(ConnectionTest, MalformedConnectionDataIsLoggedAndChangesNothing) {
    for (const char* text :
         {R"({"type":"connection","data":{"connected":"true"}})",
          R"({"type":"connection","data":{}})", R"({"type":"connection","data":"not json"})"}) {
        deliver(text);
    }
    deliver(R"({"type":"connection"})");  // no data: only the entry log
    EXPECT_EQ(logger.count("handleConnectionEvent Failed to decode connection event payload"), 3);
    EXPECT_EQ(logger.count("Handling connection event called"), 4);
    EXPECT_EQ(vm()->connectionEventSequence(), 0);
    EXPECT_TRUE(sent().empty());
    const auto entries = logger.withMessage("Handling connection event called");
    // The entry log records object data as "<object>" and missing data as "nil".
    EXPECT_EQ(entries[0].object["raw"], "<object>");
    EXPECT_EQ(entries[3].object["raw"], "nil");
}

}  // namespace
