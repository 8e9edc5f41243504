// MainViewModel on the real core library and the thread backend: before start-up every request
// is refused ("not sent"), and once the desktop app (a stand-in on loopback) is reached, the
// connection event, the sign-in, the initial data and an added credential flow both ways.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "dispatch/thread_dispatcher.hpp"
#include "main_view_model.hpp"
#include "main_view_model_test_support.hpp"
#include "passphrase_cipher.hpp"
#include "quillmar_vantic.h"
#include "src/utils/websocketclient/client_test_env.hpp"
#include "support/desktop_app_standin.hpp"

namespace {

using namespace std::chrono_literals;
using qv_test::DesktopAppStandin;
using qv_test::RecordingLogger;

std::atomic<bool> coreStarted{false};

// What the shell's bridge does: copy the text and hand it to the model on the main queue.
// The model, its dispatcher and its logger live for the rest of the process, as the
// application's do, since the core may call back at any time.
struct Application {
    quillmar::dispatch::ThreadDispatcher dispatcher;
    RecordingLogger logger;
    std::shared_ptr<quillmar::MainViewModel> model;
};

Application& app() {
    static Application* const application = [] {
        auto* created = new Application();  // immortal on purpose
        quillmar::MainViewModelEnvironment environment;
        environment.dispatcher = &created->dispatcher;
        environment.logger = &created->logger;
        environment.shell = [] { return static_cast<quillmar::ShellServices*>(nullptr); };
        created->model = quillmar::MainViewModel::create(std::move(environment));
        return created;
    }();
    return *application;
}

bool utilityEventCallback(const char* text) {
    if (text == nullptr) {
        return false;
    }
    app().dispatcher.mainQueue()->async(
        [copy = std::string(text)] { app().model->handleUtilityEvent(copy); });
    return true;
}

// This thread is the main thread: it runs the main queue until `done` holds.
bool driveMainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (app().dispatcher.mainQueueDriver().runPending() == 0) {
            std::this_thread::sleep_for(2ms);
        }
    }
    return true;
}

std::vector<std::string> requestTypes(const DesktopAppStandin::Observed& observed) {
    std::vector<std::string> types;
    for (const auto& text : observed.plaintexts) {
        types.push_back(nlohmann::json::parse(text).at("type").get<std::string>());
    }
    return types;
}

TEST(MainViewModelCoreTest, BeforeStartUpTheCoreRefusesEveryRequest) {
    if (coreStarted) {
        GTEST_SKIP() << "the core library is already running in this process";
    }
    auto& model = *app().model;
    model.requestFirstThreeCredentials();
    model.requestDesktopLogin();
    model.sendUtilityAction(quillmar::UtilityRequestType::bleConnect);
    ASSERT_TRUE(model.vanticQueue()->waitUntilDrained(10s));
    auto& logger = app().logger;
    EXPECT_EQ(logger.count("First three credentials request not sent"), 1);
    EXPECT_EQ(logger.count("Desktop login request not sent"), 1);
    EXPECT_EQ(logger.withMessage("Utility action not sent").at(0).object,
              (nlohmann::json{{"action", "bleconnect"}}));
    for (const auto& result : logger.withMessage("utility_ws_send_message result")) {
        EXPECT_EQ(result.object["sent"], false);
    }
}

TEST(MainViewModelCoreTest, SignInInitialDataAndAnAddedCredentialFlowThroughTheCore) {
    if (!coreStarted.exchange(true)) {
        qv_test::start_core_with_short_timings();
        register_utility_event_callback(&utilityEventCallback);
    }
    auto& model = *app().model;
    DesktopAppStandin standin(qv_test::client_ports().first);

    // The core reports the connection; the model asks whether the user is signed in.
    ASSERT_TRUE(driveMainUntil([&] { return model.isConnected.get(); }));
    ASSERT_TRUE(standin.wait_until([](const auto& o) {
        return !o.plaintexts.empty() &&
               o.plaintexts.back() == R"({"type":"maclogindonerequest","data":{}})";
    }));

    standin.send_encrypted(
        R"({"type":"macauthappdata","data":{"isauth":true,"pass":"e2e-pass","mobileno":"5550142","maxauthtime":6}})");
    ASSERT_TRUE(driveMainUntil([&] { return model.isAuthenticated.get(); }));
    EXPECT_EQ(model.maxAuthTime.get(), 6);
    ASSERT_TRUE(standin.wait_until([](const auto& o) { return o.plaintexts.size() >= 4; }));
    EXPECT_EQ(requestTypes(standin.observed()),
              (std::vector<std::string>{"maclogindonerequest", "getfirstthreecredentials",
                                        "getbleconnectionstatus", "getpersonalinfo"}));

    std::optional<bool> outcome;
    model.addCredential("E2E", "erin", "pw-e2e", "https://e2e.test", std::nullopt, false,
                        [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(standin.wait_until([](const auto& o) { return o.plaintexts.size() >= 5; }));
    const auto request = nlohmann::json::parse(standin.observed().plaintexts.at(4));
    EXPECT_EQ(request["type"], "addcredentials");
    EXPECT_EQ(request["data"]["mobileno"], "5550142");
    const auto item =
        quillmar::cryptoJSDecrypt(request["data"]["credential"].get<std::string>(), "e2e-pass");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(nlohmann::json::parse(*item)["fields"]["additionalFields"]["username"], "erin");

    standin.send_encrypted(R"({"type":"macaddcredentialresult","data":{"success":true}})");
    ASSERT_TRUE(driveMainUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
    EXPECT_FALSE(model.isAddCredentialPending.get());
    EXPECT_EQ(app().logger.everything().find("e2e-pass"), std::string::npos);
    EXPECT_EQ(app().logger.everything().find("pw-e2e"), std::string::npos);
}

}  // namespace
