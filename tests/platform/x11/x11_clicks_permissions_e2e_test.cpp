// The click monitor and the permission checks against a private X server: the test's XTest
// clicks (on a connection of its own) reach the real monitor, and the checks follow what the
// server offers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "dispatch/thread_dispatcher.hpp"
#include "platform/dispatch/drive_main_queue.hpp"
#include "support/eventually.hpp"
#include "support/x_server.hpp"
#include "x11_input_backends.hpp"
#include "x11_permission_checks.hpp"
#include "x_clicks.hpp"
#include "xi2_click_monitor.hpp"

#include <X11/Xlib.h>

namespace quillmar::x11 {
namespace {

using namespace std::chrono_literals;
using input::MouseEventType;

class ClickMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        server_ = qv_test::XServer::start(qv_test::XServer::Options{}, &error);
        ASSERT_TRUE(server_) << error;
        clicker_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(clicker_, nullptr);
        monitor_ = std::make_unique<Xi2ClickMonitor>(dispatcher_, server_->display());
        ASSERT_TRUE(monitor_->start([this](input::MouseEvent event) {
            EXPECT_TRUE(dispatcher_.isMainQueueCurrent());
            received_.push_back(event.type);
        }));
    }
    void TearDown() override {
        monitor_.reset();
        if (clicker_ != nullptr)
            XCloseDisplay(clicker_);
    }

    void click(int x, int y, unsigned button) { qv_test::clickAt(clicker_, x, y, button); }

    // Waits for `count` events in all, then a little longer for any surplus.
    std::vector<MouseEventType> eventsAfter(std::size_t count) {
        EXPECT_TRUE(
            qv_test::driveMainUntil(dispatcher_, [&] { return received_.size() >= count; }));
        qv_test::driveMainUntil(
            dispatcher_, [] { return false; }, 200ms);
        return received_;
    }

    dispatch::ThreadDispatcher dispatcher_;
    std::unique_ptr<qv_test::XServer> server_;
    Display* clicker_ = nullptr;
    std::unique_ptr<Xi2ClickMonitor> monitor_;
    std::vector<MouseEventType> received_;
};

TEST(MouseDownForButton, ButtonsAndTheWheel) {
    EXPECT_EQ(mouseDownForButton(1), MouseEventType::leftMouseDown);
    EXPECT_EQ(mouseDownForButton(3), MouseEventType::rightMouseDown);
    for (const unsigned other : {2u, 8u, 9u, 20u})
        EXPECT_EQ(mouseDownForButton(other), MouseEventType::otherMouseDown) << other;
    for (const unsigned none : {0u, 4u, 5u, 6u, 7u})
        EXPECT_EQ(mouseDownForButton(none), std::nullopt) << none;
}

TEST_F(ClickMonitorTest, OneEventPerPressByButtonWheelIgnored) {
    for (const unsigned button : {1u, 4u, 5u, 3u, 6u, 7u, 2u, 8u})
        click(600, 500, button);
    EXPECT_EQ(eventsAfter(4),
              (std::vector{MouseEventType::leftMouseDown, MouseEventType::rightMouseDown,
                           MouseEventType::otherMouseDown, MouseEventType::otherMouseDown}));
}

TEST_F(ClickMonitorTest, FollowsThePointerMapping) {
    unsigned char map[256];
    const int buttons = XGetPointerMapping(clicker_, map, 256);
    ASSERT_GE(buttons, 3);
    std::swap(map[0], map[2]);
    ASSERT_EQ(XSetPointerMapping(clicker_, map, buttons), MappingSuccess);
    XSync(clicker_, False);
    click(600, 500, 1);  // XTest presses the physical button
    click(600, 500, 3);
    EXPECT_EQ(eventsAfter(2),
              (std::vector{MouseEventType::rightMouseDown, MouseEventType::leftMouseDown}));
}

TEST_F(ClickMonitorTest, PressesOnOurOwnWindowsAreDroppedWithAndWithoutWindowManager) {
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "with jwm" : "without a window manager");
        if (managed) {
            ASSERT_TRUE(server_->startWindowManager());
        }
        received_.clear();
        {
            qv_test::OwnWindow own(clicker_);
            // A click before the window manager has framed and placed it would miss it.
            ASSERT_TRUE(!managed || qv_test::eventually([&] { return own.framed(); }, 20s));
            const auto [x, y] = own.centre();
            click(x, y, 1);
            click(x, y, 3);
            click(1200, 20, 3);  // outside: arrives, and marks the end
        }
        EXPECT_EQ(eventsAfter(1), std::vector{MouseEventType::rightMouseDown});
    }
}

TEST_F(ClickMonitorTest, SecondStartIsRefusedAndStopsCleanlyWhileIdle) {
    EXPECT_FALSE(monitor_->start([](input::MouseEvent) {}));
    click(600, 500, 1);
    EXPECT_EQ(eventsAfter(1), std::vector{MouseEventType::leftMouseDown});
}

// One server with every extension and one started without XTEST.
class X11ServersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        full = qv_test::XServer::start(qv_test::XServer::Options{}, &error);
        ASSERT_TRUE(full) << error;
        noXTest = qv_test::XServer::start(
            qv_test::XServer::Options{.extraArguments = {"-extension", "XTEST"}}, &error);
        ASSERT_TRUE(noXTest) << error;
    }

    std::unique_ptr<qv_test::XServer> full;
    std::unique_ptr<qv_test::XServer> noXTest;
};

TEST_F(X11ServersTest, PermissionsFollowWhatTheServerOffers) {
    X11PermissionChecks granted(full->display());
    EXPECT_TRUE(granted.accessibilityTrusted(false));
    EXPECT_TRUE(granted.accessibilityTrusted(true));
    EXPECT_EQ(granted.inputMonitoringStatus(), input::kInputMonitoringGranted);
    EXPECT_TRUE(granted.requestInputMonitoringAccess());

    X11PermissionChecks withoutXTest(noXTest->display());
    EXPECT_FALSE(withoutXTest.accessibilityTrusted(false));
    EXPECT_EQ(withoutXTest.inputMonitoringStatus(), input::kInputMonitoringGranted);

    X11PermissionChecks unreachable(":4321");
    EXPECT_FALSE(unreachable.accessibilityTrusted(false));
    EXPECT_EQ(unreachable.inputMonitoringStatus(), input::kInputMonitoringDenied);
    EXPECT_FALSE(unreachable.requestInputMonitoringAccess());
}

// The factory reads $DISPLAY: with XTEST a keyboard, without it or without a display none, and
// the checks say why.
TEST_F(X11ServersTest, FactoryGivesAKeyboardOnlyWhereXTestIs) {
    dispatch::ThreadDispatcher dispatcher;

    const struct {
        const char* display;
        bool keyboard;
        bool accessibility;
        int inputMonitoring;
        bool clicks;
    } cases[] = {
        {full->display().c_str(), true, true, input::kInputMonitoringGranted, true},
        {noXTest->display().c_str(), false, false, input::kInputMonitoringGranted, true},
        {nullptr, false, false, input::kInputMonitoringDenied, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display != nullptr ? c.display : "no DISPLAY");
        if (c.display != nullptr)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        X11InputBackends backends = makeX11InputBackends(dispatcher);
        ASSERT_TRUE(backends.permissions && backends.clicks);
        EXPECT_EQ(backends.keyboard != nullptr, c.keyboard);
        EXPECT_EQ(backends.permissions->accessibilityTrusted(false), c.accessibility);
        EXPECT_EQ(backends.permissions->inputMonitoringStatus(), c.inputMonitoring);
        EXPECT_EQ(backends.clicks->start([](input::MouseEvent) {}), c.clicks);
    }
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace quillmar::x11
