// Initial state, clean-up and reset, the URL-detected context's lifetime and the small state
// operations of MainViewModel.

#include <gtest/gtest.h>

#include "main_view_model_test_support.hpp"

namespace {

using namespace std::chrono_literals;
using quillmar::MainViewModel;
using qv_test::makePass;
using qv_test::passJson;
using qv_test::ViewModelTest;

using StateTest = ViewModelTest;

// Builds the model through vm() and checks its starting state. Every listed flag is false, every
// list is empty and every optional is unset, and exactly one log record exists. Nothing is queued
// or scheduled, and an hour of virtual time passes without a send.
TEST_F(StateTest, FreshModelHasItsInitialStateAndHasDoneNothing) {
    auto& m = *vm();
    for (bool flag :
         {m.isLogoExpanded.get(), m.isConnected.get(), m.isAuthenticated.get(), m.initDone.get(),
          m.isBluetoothConnected.get(), m.bleFirstMessage.get(), m.isAddCredentialPending.get(),
          m.showAddCredentialWindow.get(), m.showCredentialListWindow.get(),
          m.showUserDetailsWindow.get(), m.showBiometricWindow.get(), m.bleAuthReturnToList}) {
        EXPECT_FALSE(flag);
    }
    EXPECT_TRUE(m.phone.get().empty());
    EXPECT_TRUE(m.pass.get().empty());
    EXPECT_TRUE(m.credentials->empty());
    EXPECT_TRUE(m.passData->empty());
    EXPECT_TRUE(m.chromeSessionPasses->empty());
    EXPECT_TRUE(m.searchPassData->empty());
    for (bool present :
         {m.userDetails->has_value(), m.errorMessage->has_value(),
          m.urlDetectedDetails->has_value(), m.urlDetectedReceivedAt->has_value(),
          m.personalInfo->has_value(), m.authDone->has_value(), m.bleDeviceName->has_value(),
          m.currentTabUrl->has_value(), m.bleAuthError->has_value()}) {
        EXPECT_FALSE(present);
    }
    // The starting 5 differs from the 7 that connectAndSignIn sets, which lets the cleanup test
    // see the reset.
    EXPECT_EQ(m.maxAuthTime.get(), 5);
    EXPECT_EQ(m.desktopLoginRetryDelaySeconds(), 1.0);
    EXPECT_EQ(m.vanticQueue()->label(), "mainViewModel.vantic");

    // messagesFrom(0) returns every record, so construction must log this one message and nothing
    // else.
    EXPECT_EQ(logger.messagesFrom(0),
              std::vector<std::string>{"MainViewModel initialized in headless mode"});
    EXPECT_EQ(dispatcher.queuedCount(), 0u);
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
    // Any timer armed during construction would fire within this hour and could send.
    dispatcher.advance(1h);
    EXPECT_TRUE(sent().empty());
}

// Fills each kind of signed-in state, then checks what cleanup resets and that the reset waits for
// a main-queue turn.
TEST_F(StateTest, CleanupResetsTheSignedInStateLaterAndKeepsWhatIsNotSignInState) {
    connectAndSignIn("secret-pass", "5550123");
    // Gives the model stored passes, which must be empty after the reset.
    deliver("macfirstthreecredentials", {{"credentials", {passJson(1, "u1")}}});
    deliver("db-event", {{"purpose", "searchpass"},
                         {"model", "Pass"},
                         {"result", "ok"},
                         {"data", {passJson(2, "u2")}}});
    // This URL-detected pass for instance i1 fills chromeSessionPasses, which the assertion below
    // requires before cleanup.
    deliver("db-event", {{"purpose", "urldetectedpass"},
                         {"model", "Pass"},
                         {"result", "ok"},
                         {"data",
                          {{"weburl", "https://a.test"},
                           {"passes", {passJson(3, "u3")}},
                           {"clientid", "c"},
                           {"instance_id", "i1"}}}});
    // An auth command error sets bleAuthError, which the reset must clear.
    deliver("bluetoothevent", {{"type", "commanderror"},
                               {"data", {{"commandpurpose", "auth"}, {"reason", "nofinger"}}}});
    auto& m = *vm();
    // 7 comes from connectAndSignIn, proving the sign-in state took effect before the reset.
    ASSERT_EQ(m.maxAuthTime.get(), 7);
    ASSERT_FALSE(m.chromeSessionPasses->empty());

    m.cleanup();
    EXPECT_TRUE(m.isAuthenticated.get()) << "the reset runs in a later turn of the main queue";
    // Drains the main queue, so the reset queued by cleanup now runs.
    run();

    EXPECT_TRUE(m.passData->empty());
    EXPECT_TRUE(m.chromeSessionPasses->empty());
    EXPECT_FALSE(m.isAuthenticated.get());
    EXPECT_EQ(m.maxAuthTime.get(), 5);
    EXPECT_FALSE(m.bleAuthError->has_value());
    EXPECT_FALSE(m.currentTabUrl->has_value());
    // Kept: the pass phrase and phone, the connection, the search results.
    EXPECT_EQ(m.pass.get(), "secret-pass");
    EXPECT_EQ(m.phone.get(), "5550123");
    EXPECT_TRUE(m.isConnected.get());
    EXPECT_EQ(m.searchPassData->size(), 1u);
    // Exactly one record proves cleanup logged once and was not run twice.
    EXPECT_EQ(logger.count("MainViewModel cleanup called"), 1);
}

TEST_F(StateTest, CleanupLeavesNoTimerThatFiresAfterwards) {
    // Arm all three timers: login retry, add-credential acknowledgement, disconnect grace.
    deliver("connection", {{"connected", true}});
    deliver("macauthappdata",
            {{"isauth", false}, {"pass", ""}, {"mobileno", ""}, {"maxauthtime", 5}});
    deliver("generalevent",
            {{"type", "logindone"}, {"data", {{"mobileno", "555"}, {"pass", "p"}}}});
    // No callback is passed, so only the acknowledgement timer matters here.
    vm()->addCredential("Svc", "user", "pw", "https://svc.test", std::nullopt, false, nullptr);
    run();
    // The disconnect arms the grace timer, so three scheduled blocks mean all three timers are
    // pending.
    deliver("connection", {{"connected", false}});
    ASSERT_EQ(dispatcher.scheduledCount(), 3u);
    // Forgets the earlier messages, so any send after cleanup shows up in sent().
    clearSent();

    vm()->cleanup();
    run();
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
    // A timer that survived cleanup would add a log record or a message once the hour passes.
    const auto logged = logger.size();
    dispatcher.advance(1h);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(logger.size(), logged);
}

TEST_F(StateTest, PendingAddCredentialEndsWithFalseExactlyOnceWhenTheModelIsReset) {
    connectAndSignIn();
    std::vector<bool> outcomes;
    vm()->addCredential("Svc", "user", "pw", "https://svc.test", std::nullopt, false,
                        [&](bool ok) { outcomes.push_back(ok); });
    run();
    ASSERT_TRUE(vm()->isAddCredentialPending.get());

    vm()->cleanup();
    run();
    dispatcher.advance(30s);
    // The late time and success result would call the callback again if the reset had kept it.
    deliver("macaddcredentialresult", {{"success", true}});  // too late: nothing to call
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_FALSE(vm()->isAddCredentialPending.get());
}

// One row of the boundary table for hasActiveUrlDetectedContext.
struct ContextCase {
    std::string name;
    bool withDetails;
    std::optional<double> receivedSecondsBeforeNow;  // negative: after now
    bool withSession;
    bool active;
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const ContextCase& c, std::ostream* os) {
    *os << c.name;
}

class UrlContextTest : public ViewModelTest, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(UrlContextTest, ActiveWhileSessionsAreHeldOrTheContextIsAtMost120SecondsOld) {
    const ContextCase& c = GetParam();
    auto& m = *vm();
    // The same now is used for the receipt time and the query, so the context's age is exactly the
    // case's seconds.
    const auto now = m.now();
    if (c.withDetails) {
        m.urlDetectedDetails = qv_test::makeUrlDetails("https://a.test");
    }
    if (c.receivedSecondsBeforeNow) {
        // The seconds are cast to system_clock ticks. A negative value, such as -30.0, puts the
        // receipt 30 seconds after now.
        m.urlDetectedReceivedAt =
            now - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                      std::chrono::duration<double>(*c.receivedSecondsBeforeNow));
    }
    if (c.withSession) {
        m.chromeSessionPasses = {
            quillmar::ChromeSession{.instanceId = "i", .pass = makePass(1, "u")}};
    }
    EXPECT_EQ(m.hasActiveUrlDetectedContext(now), c.active);
}

// The table shows the rule: a held session makes the context active on its own. Without a session,
// both details and a receipt time are needed, with an age of at most 120 seconds. At 120.0 the
// context is active and at 120.001 it is not, while a future receipt counts as active.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, UrlContextTest,
    ::testing::Values(ContextCase{"Nothing", false, std::nullopt, false, false},
                      ContextCase{"SessionWithoutDetails", false, std::nullopt, true, true},
                      ContextCase{"SessionWithStaleDetails", true, 3600.0, true, true},
                      ContextCase{"Fresh", true, 0.0, false, true},
                      ContextCase{"Exactly120Seconds", true, 120.0, false, true},
                      ContextCase{"Just120Point001Seconds", true, 120.001, false, false},
                      ContextCase{"ReceivedInTheFuture", true, -30.0, false, true},
                      ContextCase{"DetailsWithoutReceiptTime", true, std::nullopt, false, false},
                      ContextCase{"ReceiptTimeWithoutDetails", false, 1.0, false, false}),
    [](const auto& info) { return info.param.name; });

// Three operations are called back to back, and none takes effect until the main queue runs.
TEST_F(StateTest, SmallStateOperationsApplyInALaterMainQueueTurn) {
    auto& m = *vm();
    m.searchPassData = {makePass(1, "a")};
    m.urlDetectedDetails = qv_test::makeUrlDetails("w");
    m.urlDetectedReceivedAt = m.now();
    m.chromeSessionPasses = {quillmar::ChromeSession{.instanceId = "i", .pass = makePass(1, "a")}};

    m.setErrorMessage("shown");
    m.clearSearchResults();
    m.clearUrlDetectedContext();
    // Before run() the error message is still unset and the search results are still present.
    EXPECT_FALSE(m.errorMessage->has_value());
    EXPECT_FALSE(m.searchPassData->empty());
    run();
    EXPECT_EQ(m.errorMessage.get(), std::optional<std::string>("shown"));
    EXPECT_TRUE(m.searchPassData->empty());
    EXPECT_FALSE(m.urlDetectedDetails->has_value());
    EXPECT_FALSE(m.urlDetectedReceivedAt->has_value());
    // Clearing the URL-detected context also empties the session passes.
    EXPECT_TRUE(m.chromeSessionPasses->empty());
    m.clearErrorMessage();
    run();
    EXPECT_FALSE(m.errorMessage->has_value());
}

TEST_F(StateTest, StateAppliersFollowTheirRules) {
    auto& m = *vm();
    // Connected with a name and a first-message flag, both are taken as given.
    m.applyBleConnectionStatus(true, "Ring", true);
    EXPECT_EQ(m.bleDeviceName.get(), std::optional<std::string>("Ring"));
    EXPECT_TRUE(m.bleFirstMessage.get());
    // Not connected: the name goes, the first-message flag stays.
    m.applyBleConnectionStatus(false, "Ignored", false);
    EXPECT_FALSE(m.isBluetoothConnected.get());
    EXPECT_FALSE(m.bleDeviceName->has_value());
    EXPECT_TRUE(m.bleFirstMessage.get());

    // Two entries share instance a, and two share uid u1.
    m.chromeSessionPasses = {quillmar::ChromeSession{.instanceId = "a", .pass = makePass(1, "u1")},
                             quillmar::ChromeSession{.instanceId = "b", .pass = makePass(2, "u1")},
                             quillmar::ChromeSession{.instanceId = "a", .pass = makePass(3, "u3")}};
    const auto before = m.chromeSessionPasses.get();
    m.removeChromeSessions("A");  // exact comparison: nothing goes
    EXPECT_EQ(m.chromeSessionPasses.get(), before);
    // The first entry is removed even though its id is 1, not 9. The match is on instance id and
    // pass uid, so b/u1 (other instance) and a/u3 (other uid) remain.
    m.removeChromeSession("a", makePass(9, "u1"));
    ASSERT_EQ(m.chromeSessionPasses->size(), 2u);
    EXPECT_EQ(m.chromeSessionPasses.get()[0].instanceId, "b");
    EXPECT_EQ(m.chromeSessionPasses.get()[1].pass.uid, "u3");
}

}  // namespace
