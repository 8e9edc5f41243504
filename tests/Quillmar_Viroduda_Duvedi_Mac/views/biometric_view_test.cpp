// The biometric panel on the offscreen platform over a real model on the virtual clock, driven
// by the desktop app's device and authentication events.

#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

#include "biometric_modal_view.hpp"
#include "main_view_model_time.hpp"
#include "modal_views_test_support.hpp"

namespace {

using nlohmann::json;
using quillmar::views::AuthState;
using quillmar::views::BiometricModalView;
using quillmar::views::DeviceState;

// The helpers push desktop-app bluetooth events through the base fixture's bluetooth() using the
// payload keys the model reads. They also read back sent messages, the shell timeline and the
// dispatcher's virtual wall clock.
class BiometricViewTest : public qv_test::ModalViewTest {
  public:
    void deviceConnected() {
        bluetooth("deviceConnected", {{"is_connected", true}, {"device_name", "Reader-7"}});
    }
    void firstMessage() { bluetooth("blefirstmessage", {{"blefirtstmsg", true}}); }
    void authSucceeds() {
        bluetooth("authresponse", {{"authsuccess", true}, {"commandpurpose", "auth"}});
    }
    // A refusal carries a reason; the test below expects "nofinger" to show as code "B-002".
    void authFails(const std::string& reason) {
        bluetooth("authresponse",
                  {{"authsuccess", false}, {"commandpurpose", "auth"}, {"reason", reason}});
    }

    int sentCount(const std::string& type) const {
        const auto types = sentTypes();
        return static_cast<int>(std::count(types.begin(), types.end(), type));
    }
    // Counts timeline entries that record the credential list window being shown.
    int listOpenings() const {
        return static_cast<int>(std::count(shell.timeline.begin(), shell.timeline.end(),
                                           "showCredentialListWindow=true"));
    }
    // Reads seconds from the dispatcher's virtual clock, which the "largest" case uses to work out
    // what is left of a saturated end.
    std::int64_t wallSeconds() {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   dispatcher.wallNow().time_since_epoch())
            .count();
    }
    // Formats a time that many virtual seconds before now with iso8601Timestamp, giving a stored
    // bletime of known age.
    std::string isoSecondsAgo(std::int64_t seconds) {
        return quillmar::iso8601Timestamp(dispatcher.wallNow() - std::chrono::seconds(seconds));
    }
};

// A second Connect press sends no second "bleconnect". A connect event clears the connecting flag
// and the progress, and the auth button waits for the first message. Disconnect sends
// "bledisconnect" and keeps the disconnecting state for one second, even though the device is
// still connected.
TEST_F(BiometricViewTest, DeviceSideFollowsTheRequestsAndTheModelsEvents) {
    connectAndSignIn();
    auto view = open<BiometricModalView>();
    EXPECT_EQ(view->shownDeviceSide().state, DeviceState::disconnected);
    EXPECT_EQ(view->connectionButton()->text(), "Connect");

    view->connectionButton()->click();
    view->toggleDeviceConnection();  // a second press finds the request in flight
    settle();
    EXPECT_EQ(sentCount("bleconnect"), 1);
    EXPECT_EQ(view->shownDeviceSide().state, DeviceState::scanning);
    EXPECT_FALSE(view->connectionButton()->isEnabled());
    EXPECT_EQ(view->connectionButton()->text(), "Connecting...");

    // pass() advances the virtual clock; at 15 s the bar is exactly a quarter full.
    pass(15.0);
    EXPECT_DOUBLE_EQ(view->scanProgress(), 25.0);
    EXPECT_FALSE(view->showsScanHint()) << "not at exactly a quarter";
    pass(0.1);
    EXPECT_TRUE(view->showsScanHint());

    deviceConnected();
    EXPECT_EQ(view->shownDeviceSide().state, DeviceState::establishing);
    EXPECT_FALSE(view->isConnecting());
    EXPECT_EQ(view->scanProgress(), 0.0);
    EXPECT_EQ(view->authenticateButton()->text(), "Waiting for Device...");
    EXPECT_FALSE(view->authenticateButton()->isEnabled());

    firstMessage();
    EXPECT_EQ(view->shownDeviceSide().state, DeviceState::ready);
    EXPECT_EQ(view->shownDeviceSide().name, "Reader-7");
    EXPECT_TRUE(view->authenticateButton()->isEnabled());

    view->connectionButton()->click();
    settle();
    EXPECT_EQ(sentCount("bledisconnect"), 1);
    EXPECT_EQ(view->shownDeviceSide().state, DeviceState::disconnecting);
    EXPECT_EQ(view->connectionButton()->text(), "Disconnecting...");
    // The disconnecting flag lasts exactly one second of virtual time: it is still set at 0.9 s
    // and cleared at 1.0 s.
    pass(0.9);
    EXPECT_TRUE(view->isConnecting());
    pass(0.1);
    EXPECT_FALSE(view->isConnecting()) << "cleared by the delay, the device still connected";
    EXPECT_EQ(view->connectionButton()->text(), "Disconnect");

    // A disconnect event returns the panel to disconnected and hides the authenticate button
    // within the view.
    bluetooth("deviceDisconnected", json::object());
    EXPECT_EQ(view->shownDeviceSide().state, DeviceState::disconnected);
    EXPECT_FALSE(view->authenticateButton()->isVisibleTo(view.get()));
}

// Without connectAndSignIn the desktop app is not connected, so Connect and Authenticate are
// refused at once. No scan progress, authenticating state or sent message remains, and
// errorMessage reads "Desktop app not connected".
TEST_F(BiometricViewTest, WithTheDesktopAppGoneConnectAndAuthenticateLeaveNothingInFlight) {
    auto view = open<BiometricModalView>();
    view->connectionButton()->click();
    settle();
    EXPECT_FALSE(view->isConnecting());
    EXPECT_EQ(view->shownDeviceSide().state, DeviceState::disconnected);
    pass(20);
    EXPECT_EQ(view->scanProgress(), 0.0);
    EXPECT_FALSE(view->showsScanHint());

    // The device flags are set on the model directly, so the authenticate button becomes enabled
    // without any events.
    vm()->isBluetoothConnected = true;
    vm()->bleFirstMessage = true;
    settle();
    view->authenticateButton()->click();
    settle();
    EXPECT_FALSE(view->isAuthenticating());
    EXPECT_EQ(view->authenticateButton()->text(), "Authenticate");

    // Disconnect keeps its second either way.
    view->connectionButton()->click();
    settle();
    EXPECT_TRUE(view->isConnecting());
    pass(1.0);
    EXPECT_FALSE(view->isConnecting());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(vm()->errorMessage.get(), std::optional<std::string>("Desktop app not connected"));
}

// Two attempts fail with the same reason. Each press clears the shown code and enters
// authenticating, and each refusal ends it even when the code equals the one shown before.
TEST_F(BiometricViewTest, EachRefusalEndsAuthenticatingAlsoWithTheSameCode) {
    connectAndSignIn();
    auto view = open<BiometricModalView>();
    deviceConnected();
    firstMessage();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        view->authenticateButton()->click();
        settle();
        EXPECT_EQ(view->shownAuthSide().state, AuthState::authenticating);
        EXPECT_EQ(view->authenticateButton()->text(), "Authenticating...");
        EXPECT_EQ(view->shownAuthError(), std::nullopt) << "a press clears the shown code";
        authFails("nofinger");
        EXPECT_FALSE(view->isAuthenticating());
        EXPECT_EQ(view->shownAuthError(), std::optional<std::string>("B-002"));
        EXPECT_EQ(view->authenticateButton()->text(), "Authenticate");
    }
    EXPECT_EQ(sentCount("bleauth"), 2);
}

// A success clears bleAuthReturnToList immediately. After a delay it opens the list once and
// requests the first three credentials, and a later success does not reopen it. With maxAuthTime
// left as the model has it, the countdown starts at 07:00.
TEST_F(BiometricViewTest, ASuccessOpenedFromTheListReturnsThereOnce) {
    connectAndSignIn();
    vm()->bleAuthReturnToList = true;
    auto view = open<BiometricModalView>();
    deviceConnected();
    firstMessage();
    view->authenticateButton()->click();
    settle();
    authSucceeds();
    EXPECT_EQ(view->shownAuthSide().state, AuthState::active);
    EXPECT_EQ(view->shownAuthSide().countdown, "Expires in 07:00");
    EXPECT_FALSE(view->authenticateButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(vm()->bleAuthReturnToList);
    // The return fires at 0.8 s: there is none at 0.7 s and one at 0.8 s.
    pass(0.7);
    EXPECT_EQ(listOpenings(), 0);
    pass(0.1);
    EXPECT_EQ(listOpenings(), 1);
    EXPECT_EQ(sentCount("getfirstthreecredentials"), 1);

    pass(2.0);
    authSucceeds();
    pass(2.0);
    EXPECT_EQ(listOpenings(), 1) << "the flag was cleared by the first return";
}

// A success without the flag opens nothing. With the flag set but the view destroyed before the
// delay ends, nothing opens either.
TEST_F(BiometricViewTest, ASuccessWithoutTheFlagOrAfterClosingStaysPut) {
    connectAndSignIn();
    auto view = open<BiometricModalView>();
    authSucceeds();
    pass(2.0);
    EXPECT_EQ(listOpenings(), 0);
    EXPECT_EQ(view->shownAuthSide().state, AuthState::active);

    vm()->bleAuthReturnToList = true;
    pass(1.0);
    authSucceeds();
    view.reset();
    pass(2.0);
    EXPECT_EQ(listOpenings(), 0) << "a closed panel does not open the list";
}

// Each case stores a bletime secondsAgo old and a maxAuthTime, then opens a fresh view. For
// example, 175 s into a 300 s window leaves 125 s, shown as 02:05. With -1 the window becomes one
// minute, so 30 s ago leaves 00:30. 300 s ago is exactly the end, so it is expired.
TEST_F(BiometricViewTest, CountdownFromTheStoredTimeAndTheValidity) {
    const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* name;
        std::int64_t maxAuthTime;
        std::int64_t secondsAgo;
        std::optional<std::string> countdown;  // nothing: "Auth Expired"
    } cases[] = {
        {"125 s left", 5, 175, "Expires in 02:05"},
        {"two hours", 120, 0, "Expires in 120:00"},
        {"3599 s", 60, 1, "Expires in 59:59"},
        {"zero counts as a minute", 0, 0, "Expires in 01:00"},
        {"negative counts as a minute", -1, 30, "Expires in 00:30"},
        {"run out", 5, 300, std::nullopt},
        // The end saturates at the largest second; what is left of it is still shown.
        {"largest", kMax, 0,
         "Expires in " + quillmar::views::formatCountdown(kMax - wallSeconds())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vm()->maxAuthTime = c.maxAuthTime;
        vm()->authDone = quillmar::AuthDoneStruct{
            .mkey = false, .mkeytime = {}, .ble = true, .bletime = isoSecondsAgo(c.secondsAgo)};
        // settle() lets the model changes propagate before the view opens, so the view starts from
        // them.
        settle();
        auto view = open<BiometricModalView>();
        EXPECT_EQ(view->shownAuthSide().countdown, c.countdown);
        EXPECT_EQ(view->shownAuthSide().status, c.countdown ? "Authenticated" : "Auth Expired");
    }
}

// 299 s ago in a 300 s window leaves 1 s. Another 0.1 s leaves 0.9 s, which already counts as
// expired, even while the device is absent.
TEST_F(BiometricViewTest, LessThanOneSecondLeftOrAnUnreadableTimeIsExpired) {
    vm()->maxAuthTime = 5;
    vm()->authDone = quillmar::AuthDoneStruct{
        .mkey = false, .mkeytime = {}, .ble = true, .bletime = isoSecondsAgo(299)};
    settle();
    auto view = open<BiometricModalView>();
    EXPECT_EQ(view->shownAuthSide().countdown, "Expires in 00:01");
    EXPECT_TRUE(view->shownAuthSide().showsCard) << "kept while the device is away";
    pass(0.1);
    EXPECT_EQ(view->shownAuthSide().state, AuthState::expired);
    EXPECT_EQ(view->shownAuthSide().status, "Auth Expired");

    vm()->authDone = quillmar::AuthDoneStruct{
        .mkey = false, .mkeytime = {}, .ble = true, .bletime = std::string("yesterday")};
    settle();
    auto other = open<BiometricModalView>();
    EXPECT_EQ(other->shownAuthSide().state, AuthState::expired);

    // The desktop app's own format, read in the local time zone.
    const std::time_t now = std::chrono::system_clock::to_time_t(dispatcher.wallNow());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    vm()->authDone =
        quillmar::AuthDoneStruct{.mkey = false, .mkeytime = {}, .ble = true, .bletime = text};
    settle();
    // 0.1 s of the stamped second has gone: 299 whole seconds remain.
    EXPECT_EQ(other->shownAuthSide().countdown, "Expires in 04:59");
}

// An idle tick causes no render or paint. An active countdown renders once per virtual second, and
// a hidden view stops ticking.
TEST_F(BiometricViewTest, AnIdleTickRepaintsNothingAndACountdownOncePerSecond) {
    auto view = open<BiometricModalView>();
    qv_test::PaintCounter paints(*view);
    const int renders = view->renderCount();
    pass(1.0);
    EXPECT_EQ(view->renderCount(), renders);
    EXPECT_EQ(paints.count, 0);

    vm()->authDone = quillmar::AuthDoneStruct{
        .mkey = false, .mkeytime = {}, .ble = true, .bletime = isoSecondsAgo(0)};
    settle();
    const int counting = view->renderCount();
    pass(1.0);
    EXPECT_EQ(view->renderCount(), counting + 1);

    view->hide();
    pass(5.0);
    EXPECT_EQ(view->renderCount(), counting + 1) << "no tick while hidden";
}

}  // namespace
