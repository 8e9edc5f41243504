// The delegate's input services: start-up asks for the permissions, starts the click monitor,
// and a text the core hands over is typed at the next click; a refusal alerts and re-checks.

#include <gtest/gtest.h>

#include "delegate_fixture.hpp"
#include "input_manager.hpp"
#include "permission_recheck.hpp"

namespace {

using quillmar::InputManager;
using quillmar::input::MouseEventType;

class DelegateInputTest : public qv_test::DelegateTest {};

TEST_F(DelegateInputTest, GrantedAtStartUpAClickTypesTheTextTheCoreHandedOver) {
    launch();
    dispatcher.runUntilIdle();
    EXPECT_TRUE(InputManager::shared().globalMouseMonitor());
    EXPECT_EQ(clickMonitor->starts, 1);
    EXPECT_FALSE(delegate->permissionRecheck()->isRecheckTimerRunning());

    ASSERT_TRUE(qv_test::FakeCore::writeText("hi"));
    dispatcher.runUntilIdle();
    clickMonitor->press(MouseEventType::leftMouseDown);
    dispatcher.runUntilIdle();
    const auto lines = typed.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "sleep 500");
    EXPECT_EQ(lines[1], "begin k4 k34");
    EXPECT_EQ(lines.back(), "end");
    EXPECT_FALSE(InputManager::shared().typingEnabled);
    EXPECT_FALSE(InputManager::shared().storedText);
}

TEST_F(DelegateInputTest, ARefusalShowsTheAlertAndTheReCheckStartsTheMonitorLater) {
    inputPermissions->inputMonitoring = quillmar::input::kInputMonitoringDenied;
    launch();
    dispatcher.runUntilIdle();
    EXPECT_EQ(permissionAlerts->titles,
              (std::vector<std::string>{"Input Monitoring Permission Required"}));
    EXPECT_EQ(permissionAlerts->panes, (std::vector<std::string>{"Privacy_InputMonitoring"}));
    EXPECT_TRUE(delegate->permissionRecheck()->isRecheckTimerRunning());
    EXPECT_FALSE(InputManager::shared().globalMouseMonitor());

    inputPermissions->inputMonitoring = quillmar::input::kInputMonitoringGranted;
    dispatcher.advance(std::chrono::seconds(10));
    EXPECT_TRUE(InputManager::shared().globalMouseMonitor());
    dispatcher.advance(std::chrono::seconds(10));
    EXPECT_FALSE(delegate->permissionRecheck()->isRecheckTimerRunning());
}

TEST_F(DelegateInputTest, ClicksReachNoManagerOnceTheDelegateIsGone) {
    launch();
    dispatcher.runUntilIdle();
    auto monitor = clickMonitor;
    delegate.reset();
    InputManager::shared().storedText = "x";
    InputManager::shared().typingEnabled = true;
    monitor->press(MouseEventType::leftMouseDown);
    dispatcher.runUntilIdle();
    EXPECT_EQ(typed.lines(), std::vector<std::string>{"close"});  // the delegate's end, no run
    EXPECT_FALSE(InputManager::shared().globalMouseMonitor());
    InputManager::shared().storedText.reset();
    InputManager::shared().typingEnabled = false;
}

// The poster gives back the keycodes it has bound when it is destroyed: the program's end
// (whose delegate is never destroyed) and the delegate's must both let it go.
TEST_F(DelegateInputTest, TerminationAndTheDelegatesEndReleaseTheKeyboardPoster) {
    for (const bool terminate : {true, false}) {
        SCOPED_TRACE(terminate ? "applicationWillTerminate" : "the delegate destroyed");
        keyboard = std::make_shared<qv_test::RecordingPoster>(typed);
        const std::weak_ptr<qv_test::RecordingPoster> poster = keyboard;
        launch();
        dispatcher.runUntilIdle();
        keyboard.reset();
        ASSERT_FALSE(poster.expired());
        if (terminate) {
            delegate->applicationWillTerminate();
        } else {
            delegate.reset();
        }
        EXPECT_TRUE(poster.expired());
        delegate.reset();
    }
}

}  // namespace
