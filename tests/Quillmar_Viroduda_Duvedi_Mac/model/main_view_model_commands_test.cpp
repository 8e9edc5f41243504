// Window commands as the shell sees them, and the outgoing requests: what leaves, from which
// queue, in which order, and what is logged when the core library refuses a request.

#include <gtest/gtest.h>

#include "main_view_model_test_support.hpp"

namespace {

using quillmar::MainViewModel;
using quillmar::UtilityRequestType;
using qv_test::makePass;
using qv_test::ViewModelTest;

struct WindowCase {
    std::string name;
    std::function<void(MainViewModel&)> command;
    std::string raisedFlag;
    std::string window;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowCommandTest : public ViewModelTest, public ::testing::WithParamInterface<WindowCase> {};

// Each case runs one show command on a connected model with two other windows already open, then
// checks the order of events in the shell's timeline.
TEST_P(WindowCommandTest, ShellClosesTheModalWindowsFirstThenOpensTheRequestedOne) {
    const WindowCase& c = GetParam();
    // Connected, so the command gets past the connection check and raises its flag; the
    // disconnected test below shows the other branch, which only sets an error message.
    vm()->isConnected = true;
    shell.observe(*vm(), dispatcher);
    // Running the queue once after observe lets the shell take in the initial flag values, so
    // clearing the timeline afterwards leaves only what the command itself causes.
    run();
    // Some other window is open before the command.
    shell.openWindows = {"User Profile", "List Credentials"};
    shell.timeline.clear();

    // The command only queues its work; the run that follows lets the model close the windows,
    // raise the flag and lower it again while the shell reacts to each step.
    c.command(*vm());
    run();

    // The lowering block's request to close runs before the shell hears of the raised flag;
    // the lowered values it hears afterwards open and close nothing.
    const auto& t = shell.timeline;
    // Iterators into the timeline stand for positions, so comparing them orders the events. Close
    // at index 0 and raised at index 1 passes; the reverse order fails.
    const auto close = std::find(t.begin(), t.end(), "closeAllModalWindows");
    const auto raised = std::find(t.begin(), t.end(), c.raisedFlag + "=true");
    ASSERT_NE(close, t.end());
    ASSERT_NE(raised, t.end());
    EXPECT_LT(close, raised);
    // Exactly one lowering of this flag follows the raise. A second one would mean the windows
    // were closed again after the window had opened.
    EXPECT_EQ(std::count(t.begin(), t.end(), c.raisedFlag + "=false"), 1);
    // The list open before the command was closed with the modal ones.
    EXPECT_EQ(shell.openWindows, (std::set<std::string>{c.window}));
    // The flag is false again, so raising it later opens the window again.
    for (auto* flag : {&vm()->showAddCredentialWindow, &vm()->showCredentialListWindow,
                       &vm()->showUserDetailsWindow, &vm()->showBiometricWindow}) {
        // All four show flags are checked, not only the one this case raised, so a flag left up by
        // another command would also fail here.
        EXPECT_FALSE(flag->get());
    }
    // The close is logged once per command, so each show command goes through closeAllWindows
    // exactly once.
    EXPECT_EQ(logger.count("closeAllWindows invoked"), 1);
}

// The name generator uses the case name, so failures read, for example,
// Commands/WindowCommandTest.ShellClosesTheModalWindowsFirstThenOpensTheRequestedOne/AddCredential.
INSTANTIATE_TEST_SUITE_P(
    Commands, WindowCommandTest,
    ::testing::Values(WindowCase{"AddCredential", [](MainViewModel& m) { m.showAddCredential(); },
                                 "showAddCredentialWindow", "Add Credential"},
                      WindowCase{"CredentialList", [](MainViewModel& m) { m.showCredentialList(); },
                                 "showCredentialListWindow", "List Credentials"},
                      WindowCase{"UserDetails", [](MainViewModel& m) { m.showUserDetails(); },
                                 "showUserDetailsWindow", "User Profile"},
                      WindowCase{"Biometric", [](MainViewModel& m) { m.showBiometric(); },
                                 "showBiometricWindow", "Biometric Auth"}),
    [](const auto& info) { return info.param.name; });

using CommandTest = ViewModelTest;

// isConnected keeps the fixture's default false here, so the connection check fails and the
// command stops there.
TEST_F(CommandTest, ShowAddCredentialWhileDisconnectedOnlyExplains) {
    shell.observe(*vm(), dispatcher);
    run();
    shell.timeline.clear();
    // Entries before this index come from setup, so messagesFrom(from) holds only the three lines
    // the command writes, in order.
    const auto from = logger.size();

    vm()->showAddCredential();
    run();

    EXPECT_EQ(logger.messagesFrom(from),
              (std::vector<std::string>{"MainViewModel showAddCredential called",
                                        "MainViewModel ensureConnected called",
                                        "MainViewModel ensureConnected !isConnected false"}));
    EXPECT_EQ(vm()->errorMessage.get(), std::optional<std::string>("Desktop app not connected"));
    // Neither side hears anything: no flag change reaches the shell's timeline, and no request
    // goes to the core.
    EXPECT_TRUE(shell.timeline.empty());
    EXPECT_TRUE(sent().empty());
}

TEST_F(CommandTest, ShowAddCredentialAsksForTheCurrentTabFromTheMainQueue) {
    vm()->isConnected = true;
    vm()->showAddCredential();
    run();
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].text, R"({"type":"requestcurrenttaburl","data":{}})");
    // Unlike the requests in RequestTest, which leave from "mainViewModel.vantic", this request is
    // sent on the main queue.
    EXPECT_EQ(sent()[0].queue, "main");
    // The reply comes back as a utility button event, and its weburl becomes currentTabUrl.
    deliver("utilitybuttonevent",
            {{"type", "currenttabinfo"}, {"data", {{"weburl", "https://tab.test/login"}}}});
    EXPECT_EQ(vm()->currentTabUrl.get(), std::optional<std::string>("https://tab.test/login"));
}

// A request for the first three credentials goes out only when no context is active. A context is
// either a Chrome session pass or URL-detected details received no more than 120 seconds ago.
TEST_F(CommandTest, ShowCredentialListAsksForTheFirstThreeOnlyWithoutAnActiveContext) {
    vm()->showCredentialList();
    run();
    EXPECT_EQ(sentTypes(), std::vector<std::string>{"getfirstthreecredentials"});

    clearSent();
    // A single Chrome session is already enough context to keep the request from being sent.
    vm()->chromeSessionPasses = {
        quillmar::ChromeSession{.instanceId = "i", .pass = makePass(1, "u")}};
    vm()->showCredentialList();
    run();
    EXPECT_TRUE(sent().empty());

    vm()->chromeSessionPasses = {};
    vm()->urlDetectedDetails = qv_test::makeUrlDetails("https://page.test");
    vm()->urlDetectedReceivedAt = vm()->now();
    // Received at now and the clock moved 120 s: the limit is inclusive, so the context is still
    // active.
    advanceSeconds(120);
    vm()->showCredentialList();
    run();
    EXPECT_TRUE(sent().empty()) << "still active at exactly 120 s";
    // The clock is now at 120.5 s, past the limit, so the context has lapsed and the request is
    // sent again.
    advanceSeconds(0.5);
    vm()->showCredentialList();
    run();
    EXPECT_EQ(sentTypes(), std::vector<std::string>{"getfirstthreecredentials"});
}

TEST_F(CommandTest, ShowUserDetailsAsksForPersonalInfoOnlyWhenNoneIsHeld) {
    vm()->showUserDetails();
    run();
    EXPECT_EQ(sentTypes(), std::vector<std::string>{"getpersonalinfo"});
    clearSent();
    // Any held value, even a default-constructed one, counts as held. showBiometric sends nothing
    // either.
    vm()->personalInfo = quillmar::UsableMainDataType{};
    vm()->showUserDetails();
    vm()->showBiometric();
    run();
    EXPECT_TRUE(sent().empty());
}

TEST_F(CommandTest, ToggleLogoExpansionFlipsTheFlagInALaterTurn) {
    shell.observe(*vm(), dispatcher);
    // The toggle is queued, so the flag reads unchanged until the queue runs.
    vm()->toggleLogoExpansion();
    EXPECT_FALSE(vm()->isLogoExpanded.get());
    run();
    EXPECT_TRUE(vm()->isLogoExpanded.get());
    // The shell shows its action strip while the flag is true and hides it once the flag drops.
    EXPECT_TRUE(shell.actionStripShown);
    vm()->toggleLogoExpansion();
    run();
    EXPECT_FALSE(shell.actionStripShown);
    EXPECT_EQ(logger.count("MainViewModel toggleLogoExpansion called"), 2);
}

TEST_F(CommandTest, CloseAllWindowsTwiceLowersTheFlagsTwiceAndLogsTheStateItSaw) {
    vm()->showBiometricWindow = true;
    vm()->isConnected = true;
    // Both calls are made before the queue runs, and each produces its own close request for the
    // shell.
    vm()->closeAllWindows();
    vm()->closeAllWindows();
    run();
    EXPECT_EQ(std::count(shell.timeline.begin(), shell.timeline.end(), "closeAllModalWindows"), 2);
    // The snapshot is logged before the flags are lowered, so the first entry still shows
    // showBiometricWindow true. Its ts comes from the fixture's fixed clock.
    const auto first = logger.withMessage("closeAllWindows invoked").at(0);
    EXPECT_EQ(first.level, quillmar::LogLevel::warning);
    EXPECT_EQ(first.object["showBiometricWindow"], true);
    EXPECT_EQ(first.object["showAddCredentialWindow"], false);
    EXPECT_EQ(first.object["isConnected"], true);
    EXPECT_EQ(first.object["isAuthenticated"], false);
    EXPECT_EQ(first.object["ts"], "2026-01-31T12:00:00Z");

    // Without a shell the flags still go down.
    shellExists = false;
    // With shellExists false, closeAllWindows still lowers the flags on the model itself.
    vm()->showUserDetailsWindow = true;
    vm()->closeAllWindows();
    run();
    EXPECT_FALSE(vm()->showUserDetailsWindow.get());
}

// One row of the request table. notSentDetails is the object expected on the refusal warning; null
// means that warning carries no object.
struct RequestCase {
    std::string name;
    std::function<void(MainViewModel&)> request;
    std::string expectedText;
    std::string notSentMessage;
    nlohmann::json notSentDetails;  // null: none
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestTest : public ViewModelTest, public ::testing::WithParamInterface<RequestCase> {};

// A request is queued on the request queue, so nothing is sent until run() drains it. After that,
// a refusing core turns the same request into one warning.
TEST_P(RequestTest, LeavesFromTheRequestQueueAndExplainsARefusal) {
    const RequestCase& c = GetParam();
    c.request(*vm());
    EXPECT_TRUE(sent().empty()) << "nothing leaves before the request queue runs";
    run();
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].text, c.expectedText);
    EXPECT_EQ(sent()[0].queue, "mainViewModel.vantic");
    // An accepted request logs no refusal message.
    EXPECT_EQ(logger.count(c.notSentMessage), 0);

    // With coreAccepts false, the core refuses the send, and the model logs the case's refusal
    // message at warning level.
    coreAccepts = false;
    c.request(*vm());
    run();
    const auto refusals = logger.withMessage(c.notSentMessage);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].level, quillmar::LogLevel::warning);
    EXPECT_EQ(refusals[0].object, c.notSentDetails);
    // Each send attempt writes one result entry, two in all. The second one, from the refused
    // attempt, records sent as false.
    const auto results = logger.withMessage("utility_ws_send_message result");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].object["sent"], false);
}

// The search text keeps its trailing space as typed. BleAuth and UrlFetchManual share one refusal
// message and tell themselves apart only by the action in its details.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestTest,
    ::testing::Values(
        RequestCase{"FirstThree", [](MainViewModel& m) { m.requestFirstThreeCredentials(); },
                    R"({"type":"getfirstthreecredentials","data":{}})",
                    "First three credentials request not sent", nullptr},
        RequestCase{"PersonalInfo", [](MainViewModel& m) { m.requestPersonalInfoIfNeeded(); },
                    R"({"type":"getpersonalinfo","data":{}})",
                    "On-demand personal info request not sent", nullptr},
        RequestCase{"SearchKeepsTheTextAsTyped",
                    [](MainViewModel& m) { m.requestSearchCredentials("abc "); },
                    R"({"type":"searchcredentials","data":{"text":"abc "}})",
                    "Search credentials request not sent", nullptr},
        RequestCase{"BleAuth",
                    [](MainViewModel& m) { m.sendUtilityAction(UtilityRequestType::bleAuth); },
                    R"({"type":"bleauth","data":{}})",
                    "Utility action not sent",
                    {{"action", "bleauth"}}},
        RequestCase{"UrlFetchManual",
                    [](MainViewModel& m) { m.requestUrlFetchManual(); },
                    R"({"type":"requesturldetectmanual","data":{}})",
                    "Utility action not sent",
                    {{"action", "requesturldetectmanual"}}},
        RequestCase{"DesktopLogin", [](MainViewModel& m) { m.requestDesktopLogin(); },
                    R"({"type":"maclogindonerequest","data":{}})", "Desktop login request not sent",
                    nullptr}),
    [](const auto& info) { return info.param.name; });

// Every request goes through the single request queue in the order it was submitted.
// requestInitialData expands into three requests, which appear at positions 3 to 5.
TEST_F(CommandTest, RequestsLeaveOneAtATimeInSubmissionOrder) {
    auto& m = *vm();
    m.requestFirstThreeCredentials();
    m.sendUtilityAction(UtilityRequestType::bleConnect);
    m.requestSearchCredentials("first");
    m.requestInitialData();
    m.sendUtilityAction(UtilityRequestType::bleDisconnect);
    m.requestSearchCredentials("second");
    run();
    EXPECT_EQ(sentTypes(), (std::vector<std::string>{
                               "getfirstthreecredentials", "bleconnect", "searchcredentials",
                               "getfirstthreecredentials", "getbleconnectionstatus",
                               "getpersonalinfo", "bledisconnect", "searchcredentials"}));
    // Positions 2 and 7 are the two searches, each carrying its own text.
    EXPECT_EQ(sent()[2].data.at("text"), "first");
    EXPECT_EQ(sent()[7].data.at("text"), "second");
}

TEST_F(CommandTest, AutofillTriggersSendOnTheCallersQueueAndARefusalIsOneWarning) {
    auto& m = *vm();
    const std::string credential = R"({"username":"u","password":"p/w"})";
    // The triggers send on whatever queue calls them. Called here from inside the vantic queue,
    // their sends are recorded with that queue's name.
    m.vanticQueue()->async([&] {
        m.triggerChromeViroduda("inst-1", credential, "login");
        m.triggerWebviewViroduda(credential, "login");
    });
    run();
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].type, "triggerchromeautofill");
    EXPECT_EQ(sent()[0].data, (std::map<std::string, std::string>{{"instance_id", "inst-1"},
                                                                  {"credential_data", credential},
                                                                  {"passtype", "login"}}));
    EXPECT_EQ(sent()[0].queue, "mainViewModel.vantic");
    EXPECT_EQ(sent()[1].type, "triggerwebviewautofill");
    EXPECT_EQ(sent()[1].data, (std::map<std::string, std::string>{{"credential_data", credential},
                                                                  {"passtype", "login"}}));

    coreAccepts = false;
    const auto from = logger.size();
    m.triggerChromeViroduda("inst-2", credential, "card");
    // Called straight from the test thread with no run(), the send is already recorded, so nothing
    // was queued in between.
    EXPECT_EQ(sent().size(), 3u) << "sent at once, on the calling queue";
    const auto warnings = logger.withMessage("triggerChromeViroduda: message not sent");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].object, (nlohmann::json{{"instanceId", "inst-2"}, {"passtype", "card"}}));
    // The refused trigger writes only these three kinds of message, and no other.
    for (const auto& message : logger.messagesFrom(from)) {
        EXPECT_TRUE(message == "sendUtilityMessage called" ||
                    message == "utility_ws_send_message result" ||
                    message == "triggerChromeViroduda: message not sent")
            << message;
    }
    EXPECT_EQ(dispatcher.queuedCount(), 0u) << "no state change was queued";
    m.triggerWebviewViroduda(credential, "card");
    // The webview warning's object holds only passtype, since that trigger has no instance id.
    EXPECT_EQ(logger.withMessage("triggerWebviewViroduda: message not sent").at(0).object,
              (nlohmann::json{{"passtype", "card"}}));
}

}  // namespace
