#include <gtest/gtest.h>

#include <optional>

#include "permission_manager.hpp"
#include "permissions_fixture.hpp"

namespace {

using quillmar::PermissionManager;
using quillmar::input::PermissionAlertChoice;
using Lines = std::vector<std::string>;
using nlohmann::json;

class PermissionManagerTest : public qv_test::InputServicesTest {
  protected:
    // Starts the request; the completion records its result and whether it ran on main.
    void request() {
        manager->requestPermissions([this](bool all) {
            ++completions;
            result = all;
            onMain = dispatcher.isMainQueueCurrent();
        });
    }

    std::unique_ptr<PermissionManager> manager = std::make_unique<PermissionManager>(environment());
    int completions = 0;
    std::optional<bool> result;
    bool onMain = false;
};

TEST_F(PermissionManagerTest, BothGrantedCompletesOnceOnTheMainQueueWithTrue) {
    request();
    EXPECT_EQ(completions, 0);  // never before the call returns
    dispatcher.runUntilIdle();
    EXPECT_EQ(logger.messagesFrom(0), (Lines{
                                          "Starting permission request process",
                                          "Accessibility permission already granted",
                                          "Accessibility permission result",
                                          "Checking Input Monitoring permission status",
                                          "Input Monitoring permission already granted",
                                          "Input Monitoring permission result",
                                          "All permissions completed",
                                      }));
    EXPECT_EQ(logger.withMessage("All permissions completed")[0].object,
              (json{{"accessibility", true}, {"inputMonitoring", true}, {"allGranted", true}}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(result, true);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(manager->accessibilityGranted());
    EXPECT_TRUE(manager->inputMonitoringGranted());
    EXPECT_EQ(permissions->prompts, 0);
    EXPECT_TRUE(presenter->panes.empty());
}

TEST_F(PermissionManagerTest, AccessibilityIsCheckedAt2And6And12SecondsThenItsPaneOpens) {
    permissions->accessibility = false;
    request();
    dispatcher.runUntilIdle();
    EXPECT_EQ(permissions->prompts, 1);
    EXPECT_EQ(logger.count("Requesting Accessibility permission..."), 1);
    // The Input Monitoring branch has ended already; the result waits for Accessibility.
    EXPECT_EQ(logger.count("Input Monitoring permission result"), 1);
    const struct {
        double at;
        int checks;
    } steps[] = {{1.999, 0}, {2.0, 1}, {5.999, 1}, {6.0, 2}, {11.999, 2}};
    double now = 0;
    for (const auto& step : steps) {
        advanceSeconds(step.at - now);
        now = step.at;
        EXPECT_EQ(logger.count("Accessibility permission still not granted"), step.checks)
            << step.at;
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(presenter->panes.empty());
    }
    advanceSeconds(12.0 - now);
    EXPECT_EQ(logger.count("Accessibility permission still not granted"), 3);
    std::vector<json> retries;
    for (const auto& record : logger.withMessage("Retrying accessibility permission check")) {
        retries.push_back(record.object);
    }
    EXPECT_EQ(retries, (std::vector<json>{{{"attempt", 1}, {"delay", 2.0}},
                                          {{"attempt", 2}, {"delay", 4.0}},
                                          {{"attempt", 3}, {"delay", 6.0}}}));
    const auto denied = logger.withMessage("Accessibility permission denied after maximum retries");
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0].object, (json{{"attempts", 3}}));
    EXPECT_EQ(logger.count("Opening Accessibility settings"), 1);
    EXPECT_EQ(presenter->panes, (Lines{"Privacy_Accessibility"}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(result, false);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(manager->accessibilityGranted());
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
}

TEST_F(PermissionManagerTest, AccessibilityGrantedDuringTheRetriesEndsThemAtThatCheck) {
    permissions->accessibility = false;
    request();
    advanceSeconds(3.0);
    permissions->accessibility = true;
    advanceSeconds(3.0);  // the check at 6 s
    const auto granted = logger.withMessage("Accessibility permission granted on retry");
    ASSERT_EQ(granted.size(), 1u);
    EXPECT_EQ(granted[0].object, (json{{"attempt", 2}}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(result, true);
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
    EXPECT_TRUE(presenter->panes.empty());
}

TEST_F(PermissionManagerTest, ThePromptMayGrantAccessibilityAtOnce) {
    permissions->accessibility = false;
    permissions->grantAccessibilityOnPrompt = true;
    request();
    dispatcher.runUntilIdle();
    EXPECT_EQ(logger.count("Accessibility permission granted immediately"), 1);
    EXPECT_EQ(logger.count("Retrying accessibility permission check"), 0);
    EXPECT_EQ(result, true);
}

TEST_F(PermissionManagerTest, InputMonitoringByStatus) {
    const struct {
        int status;
        bool grantOnRequest;
        Lines logged;  // from the status check to the branch's result
        bool granted;
        Lines panes;
    } cases[] = {
        {0, false, {"Input Monitoring permission already granted"}, true, {}},
        {2,
         true,
         {"Input Monitoring permission unknown - requesting access",
          "Requesting Input Monitoring access", "Input Monitoring permission granted"},
         true,
         {}},
        {2,
         false,
         {"Input Monitoring permission unknown - requesting access",
          "Requesting Input Monitoring access", "Input Monitoring permission denied",
          "Opening Input Monitoring settings"},
         false,
         {"Privacy_InputMonitoring"}},
        {1,
         false,
         {"Input Monitoring permission denied", "Opening Input Monitoring settings"},
         false,
         {"Privacy_InputMonitoring"}},
        {7, false, {"Input Monitoring permission unknown status"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        logger.clear();
        presenter->panes.clear();
        permissions->inputMonitoring = c.status;
        permissions->grantInputMonitoringOnRequest = c.grantOnRequest;
        const int requestsBefore = permissions->requests;
        request();
        dispatcher.runUntilIdle();
        Lines expected{
            "Starting permission request process", "Accessibility permission already granted",
            "Accessibility permission result", "Checking Input Monitoring permission status"};
        expected.insert(expected.end(), c.logged.begin(), c.logged.end());
        expected.insert(expected.end(),
                        {"Input Monitoring permission result", "All permissions completed"});
        EXPECT_EQ(logger.messagesFrom(0), expected);
        EXPECT_EQ(logger.withMessage("Input Monitoring permission result")[0].object,
                  (json{{"granted", c.granted}}));
        EXPECT_EQ(result, c.granted);
        EXPECT_EQ(manager->inputMonitoringGranted(), c.granted);
        EXPECT_EQ(presenter->panes, c.panes);
        EXPECT_EQ(permissions->requests - requestsBefore, c.status == 2 ? 1 : 0);
    }
    EXPECT_EQ(logger.withMessage("Input Monitoring permission unknown status")[0].object,
              (json{{"status", 7}}));
    EXPECT_EQ(logger.withMessage("Input Monitoring permission unknown status")[0].level,
              quillmar::LogLevel::error);
}

TEST_F(PermissionManagerTest, NothingRunsOnceTheManagerIsGone) {
    permissions->accessibility = false;
    request();
    manager.reset();
    advanceSeconds(20.0);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(logger.count("Accessibility permission still not granted"), 0);
}

TEST_F(PermissionManagerTest, TheAlertNamesOnePermissionAndOpensOnlyItsPane) {
    const struct {
        bool inputMonitoring;
        PermissionAlertChoice answer;
        const char* title;
        const char* textStart;
        Lines panes;
    } cases[] = {
        {true,
         PermissionAlertChoice::openSystemSettings,
         "Input Monitoring Permission Required",
         "Quillmar Viroduda Duvedi needs Input Monitoring access to detect mouse clicks.",
         {"Privacy_InputMonitoring"}},
        {false,
         PermissionAlertChoice::openSystemSettings,
         "Accessibility Permission Required",
         "Quillmar Viroduda Duvedi needs Accessibility access to simulate typing into fields.",
         {"Privacy_Accessibility"}},
        {true,
         PermissionAlertChoice::dismiss,
         "Input Monitoring Permission Required",
         "Quillmar Viroduda Duvedi needs Input Monitoring",
         {}},
        {false,
         PermissionAlertChoice::dismiss,
         "Accessibility Permission Required",
         "Quillmar Viroduda Duvedi needs Accessibility",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        presenter = std::make_shared<qv_test::RecordingPresenter>();
        presenter->answer = c.answer;
        manager = std::make_unique<PermissionManager>(environment());
        logger.clear();
        manager->showPermissionAlert(c.inputMonitoring);
        EXPECT_EQ(presenter->titles, Lines{c.title});
        EXPECT_EQ(presenter->texts[0].rfind(c.textStart, 0), 0u) << presenter->texts[0];
        EXPECT_EQ(presenter->panes, c.panes);
        EXPECT_EQ(logger.size(), 0u);  // the alert logs nothing
    }
    EXPECT_EQ(presenter->texts[0],
              "Quillmar Viroduda Duvedi needs Accessibility access to simulate typing into "
              "fields. Please grant access in System Settings \u2192 Privacy & Security \u2192 "
              "Accessibility, then relaunch the app.");
}

}  // namespace
