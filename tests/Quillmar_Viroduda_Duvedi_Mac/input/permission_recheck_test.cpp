#include <gtest/gtest.h>

#include "input_manager.hpp"
#include "permission_recheck.hpp"
#include "permissions_fixture.hpp"

namespace {

using quillmar::InputManager;
using quillmar::PermissionRecheck;
using Lines = std::vector<std::string>;

class PermissionRecheckTest : public qv_test::InputServicesTest {
  protected:
    void SetUp() override {
        input = std::make_unique<InputManager>(environment());
        recheck = std::make_unique<PermissionRecheck>(environment(), *input);
    }

    void deny() {
        permissions->accessibility = false;
        permissions->inputMonitoring = quillmar::input::kInputMonitoringDenied;
    }
    void grant() {
        permissions->accessibility = true;
        permissions->inputMonitoring = quillmar::input::kInputMonitoringGranted;
    }

    std::unique_ptr<InputManager> input;
    std::unique_ptr<PermissionRecheck> recheck;  // after what it uses
};

TEST_F(PermissionRecheckTest, GrantedAtStartUpStartsTheMonitorAndNoTimer) {
    recheck->requestPermissions();
    dispatcher.runUntilIdle();
    const Lines messages = logger.messagesFrom(0);
    const Lines tail(messages.end() - 4, messages.end());
    EXPECT_EQ(tail, (Lines{"All permissions completed", "All permissions granted",
                           "Global mouse monitoring started.", "Input monitoring started"}));
    EXPECT_TRUE(input->globalMouseMonitor());
    EXPECT_FALSE(recheck->isRecheckTimerRunning());
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
    EXPECT_TRUE(presenter->titles.empty());
}

TEST_F(PermissionRecheckTest, ANotGrantedResultShowsTheAlertOfWhatIsMissingNow) {
    const struct {
        bool accessibility;
        int inputMonitoring;
        Lines alerts;
    } cases[] = {
        {false, quillmar::input::kInputMonitoringDenied, {"Accessibility Permission Required"}},
        {false, quillmar::input::kInputMonitoringGranted, {"Accessibility Permission Required"}},
        {true, quillmar::input::kInputMonitoringDenied, {"Input Monitoring Permission Required"}},
        {true, quillmar::input::kInputMonitoringGranted, {}},  // granted meanwhile
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alerts.empty() ? "none" : c.alerts[0]);
        presenter = std::make_shared<qv_test::RecordingPresenter>();
        recheck = std::make_unique<PermissionRecheck>(environment(), *input);
        logger.clear();
        permissions->accessibility = c.accessibility;
        permissions->inputMonitoring = c.inputMonitoring;
        recheck->handlePermissionResult(false);
        EXPECT_EQ(presenter->titles, c.alerts);
        EXPECT_EQ(logger.messagesFrom(0),
                  (Lines{"Some permissions not granted", "Starting permission re-check timer"}));
        EXPECT_EQ(
            logger.withMessage("Some permissions not granted")[0].object,
            (nlohmann::json{{"accessibility", c.accessibility},
                            {"inputMonitoring",
                             c.inputMonitoring == quillmar::input::kInputMonitoringGranted}}));
        EXPECT_TRUE(recheck->isRecheckTimerRunning());
    }
}

TEST_F(PermissionRecheckTest, OneTimerTicksQuietlyStartsTheMonitorOnceGrantedThenStops) {
    deny();
    recheck->handlePermissionResult(false);
    recheck->handlePermissionResult(false);  // a second result while it runs
    EXPECT_EQ(logger.count("Starting permission re-check timer"), 1);
    EXPECT_EQ(dispatcher.scheduledCount(), 1u);

    logger.clear();
    advanceSeconds(10.0);
    EXPECT_EQ(logger.size(), 0u);  // still missing: nothing logged

    grant();
    advanceSeconds(9.999);
    EXPECT_FALSE(input->globalMouseMonitor());
    advanceSeconds(0.001);
    EXPECT_EQ(logger.messagesFrom(0), (Lines{"Permissions now granted \u2014 starting input "
                                             "monitoring",
                                             "Global mouse monitoring started."}));
    EXPECT_TRUE(input->globalMouseMonitor());
    EXPECT_TRUE(recheck->isRecheckTimerRunning());

    advanceSeconds(10.0);
    EXPECT_EQ(logger.count("Permissions granted and monitoring active \u2014 stopping re-check "
                           "timer"),
              1);
    EXPECT_FALSE(recheck->isRecheckTimerRunning());
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
    const std::size_t before = logger.size();
    advanceSeconds(60.0);
    EXPECT_EQ(logger.size(), before);
    EXPECT_EQ(clicks->starts, 1);
}

TEST_F(PermissionRecheckTest, AMonitorRefusedAfterAGrantIsRetriedOnEveryTick) {
    clicks->refuse = true;
    recheck->handlePermissionResult(true);
    EXPECT_EQ(logger.messagesFrom(0),
              (Lines{"All permissions granted",
                     "Failed to start global mouse monitoring. Check Accessibility & Input "
                     "Monitoring permissions.",
                     "Input monitoring started", "Starting permission re-check timer"}));
    advanceSeconds(20.0);
    EXPECT_EQ(clicks->starts, 3);
    EXPECT_EQ(logger.count("Failed to start global mouse monitoring. Check Accessibility & Input "
                           "Monitoring permissions."),
              3);
    clicks->refuse = false;
    advanceSeconds(10.0);
    EXPECT_TRUE(input->globalMouseMonitor());
    advanceSeconds(10.0);
    EXPECT_FALSE(recheck->isRecheckTimerRunning());
}

TEST_F(PermissionRecheckTest, TheDelegateSideGoneDuringAnAlertStartsNoTimer) {
    const struct {
        bool granted;  // the request's result; the alert comes from the monitor when granted
        const char* alert;
    } cases[] = {
        {false, "Accessibility Permission Required"},
        {true, "Input Monitoring Permission Required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert);
        recheck.reset();
        presenter = std::make_shared<qv_test::RecordingPresenter>();
        input = std::make_unique<InputManager>(environment());
        recheck = std::make_unique<PermissionRecheck>(environment(), *input);
        deny();
        presenter->onAlert = [this] { recheck.reset(); };
        logger.clear();
        PermissionRecheck* side = recheck.get();
        side->handlePermissionResult(c.granted);
        EXPECT_FALSE(recheck);
        EXPECT_EQ(presenter->titles, (Lines{c.alert}));
        EXPECT_EQ(logger.count("Starting permission re-check timer"), 0);
        EXPECT_EQ(logger.count("Input monitoring started"), 0);
        EXPECT_EQ(dispatcher.scheduledCount(), 0u);
    }
}

TEST_F(PermissionRecheckTest, NothingTicksOnceTheDelegateSideIsGone) {
    deny();
    recheck->requestPermissions();
    dispatcher.runUntilIdle();
    recheck.reset();
    logger.clear();
    advanceSeconds(60.0);
    EXPECT_EQ(logger.size(), 0u);
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
}

}  // namespace
