// The real program end to end: Xvfb and jwm of its own, the desktop-app stand-in program on a
// port in 10001-10999, temporary HOME and XDG folders, in a network namespace of its own so
// that no other desktop-app server on the host's loopback is found first.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "Quillmar_Viroduda_Duvedi_Mac/views/credential_fixtures.hpp"
#include "support/child_process.hpp"
#include "support/program_e2e.hpp"
#include "support/program_log_store.hpp"
#include "support/x_probe.hpp"
#include "support/x_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qv_test::ChildProcess;

const std::string kApp = QV_APP_EXECUTABLE;
const std::string kStandin = QV_STANDIN_TOOL;
const std::string kTextReceiver = QV_TEXT_RECEIVER;
const std::string kWindowClass = "quillmar_viroduda_duvedi";

// Before main, while the process has one thread.
const bool privateNetwork = qv_test::enterPrivateNetworkOrSay();

using qv_test::eventually;

bool exitedCleanly(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

class ProgramEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        server = qv_test::XServer::start({}, &error);
        ASSERT_NE(server, nullptr) << error;
        probe = qv_test::XProbe::open(server->display());
        ASSERT_NE(probe, nullptr);
        root = folders.root();
    }

    void TearDown() override {
        app.reset();
        standin.reset();
        probe.reset();
        server.reset();
    }

    std::vector<std::string> environment() const {
        return folders.environment(server->display(), QV_LSAN_SUPPRESSIONS);
    }

    void startStandin() {
        std::mt19937 random(std::random_device{}());
        port = 10001 + static_cast<int>(random() % 999);
        standin = ChildProcess::start({kStandin, "--port", std::to_string(port)});
        ASSERT_NE(standin, nullptr);
        ASSERT_TRUE(standin->waitForLine("listening " + std::to_string(port), 20s));
    }

    std::unique_ptr<ChildProcess> startApp(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), kApp);
        auto child = ChildProcess::start(arguments, environment());
        EXPECT_NE(child, nullptr);
        return child;
    }

    bool waitForTrayIcon(std::chrono::milliseconds timeout = 30s) {
        return eventually([&] { return !probe->trayIcons(kWindowClass).empty(); }, timeout);
    }

    std::vector<std::string> storedMessages() const { return qv_test::storedLogMessages(folders); }

    int storedCount(const std::string& message) const {
        const auto messages = storedMessages();
        return static_cast<int>(std::count(messages.begin(), messages.end(), message));
    }

    bool waitForStored(const std::string& message, int count = 1,
                       std::chrono::milliseconds timeout = 30s) {
        return eventually([&] { return storedCount(message) >= count; }, timeout);
    }

    // Opens the menu with a click on the tray icon; its rectangle.
    std::optional<qv_test::ScreenRect> openMenu(unsigned button) {
        const auto icons = probe->trayIcons(kWindowClass);
        if (icons.empty()) {
            return std::nullopt;
        }
        probe->click(icons[0].centerX(), icons[0].centerY(), button);
        std::vector<qv_test::ScreenRect> menus;
        eventually([&] { return !(menus = probe->popups(kWindowClass, 40)).empty(); }, 20s);
        if (menus.empty()) {
            return std::nullopt;
        }
        return menus[0];
    }

    qv_test::ProgramFolders folders;
    fs::path root;
    std::unique_ptr<qv_test::XServer> server;
    std::unique_ptr<qv_test::XProbe> probe;
    std::unique_ptr<ChildProcess> standin;
    std::unique_ptr<ChildProcess> app;
    int port = 0;
};

// Dialogs and alerts take keys once the window manager has given them the keyboard.
bool pressWhenFocused(qv_test::XProbe& probe, const std::string& title,
                      const std::vector<std::string>& chord) {
    if (!qv_test::waitForFocusedWindow(probe, kWindowClass, title, 20s)) {
        return false;
    }
    probe.pressChord(chord);
    return true;
}

TEST_F(ProgramEndToEnd, TheIconSitsInTheTrayAndTheDesktopAppIsGreeted) {
    ASSERT_TRUE(server->startWindowManager());
    startStandin();
    app = startApp();
    ASSERT_TRUE(waitForTrayIcon()) << "no icon of the program in jwm's tray";

    const auto registration = standin->waitForLine(
        [](const std::string& l) { return l.find("\"utilityregister\"") != std::string::npos; },
        20s);
    ASSERT_TRUE(registration);
    const auto message =
        nlohmann::json::parse(registration->substr(std::string("plaintext ").size()));
    EXPECT_EQ(message["data"]["version"], "1.0.0");
    EXPECT_EQ(message["data"]["role"], "mac_utility");
    EXPECT_TRUE(standin->waitForLine(R"(plaintext {"type":"maclogindonerequest","data":{}})", 30s));
    // Xvfb has XTEST and XInput 2: both permissions hold and the click monitor runs.
    EXPECT_TRUE(waitForStored("Global mouse monitoring started."));
    EXPECT_EQ(storedCount("Global mouse monitoring started."), 1);
}

TEST_F(ProgramEndToEnd, ASecondCopyHandsOverItsUrlsAndEndsWithoutAnIcon) {
    ASSERT_TRUE(server->startWindowManager());
    app = startApp();
    ASSERT_TRUE(waitForTrayIcon());
    ASSERT_TRUE(waitForStored("Quillmar Viroduda Duvedi Mac - UI Mode Active"));

    auto second = startApp({"quillmar://open/one", "quillmar://open/two"});
    EXPECT_TRUE(exitedCleanly(second->waitForExit(30s)));
    EXPECT_TRUE(waitForStored("Deep link opened", 2));
    EXPECT_TRUE(waitForStored("Another instance is already running. Terminating."));
    // The server drops the ended copy's windows once it sees the connection close.
    EXPECT_TRUE(eventually([&] { return probe->trayIcons(kWindowClass).size() == 1u; }, 20s));
    EXPECT_EQ(storedCount("Deep link opened"), 2);
    EXPECT_FALSE(app->waitForExit(10ms));  // the first copy runs on
    const auto messages = storedMessages();
    for (const auto& m : messages) {
        EXPECT_EQ(m.find("quillmar://open"), std::string::npos);  // URLs are never logged
    }
    // A hang-up ends it like "Quit".
    kill(app->pid(), SIGHUP);
    EXPECT_TRUE(exitedCleanly(app->waitForExit(30s)));
    EXPECT_EQ(storedCount("applicationWillTerminate called"), 2);  // both copies
}

TEST_F(ProgramEndToEnd, QuitFromTheMenuEndsCleanlyWithTheTerminationLines) {
    ASSERT_TRUE(server->startWindowManager());
    startStandin();
    app = startApp();
    ASSERT_TRUE(waitForTrayIcon());
    ASSERT_TRUE(standin->waitForLine("session", 30s));

    // Either button opens the menu; Escape closes it again.
    const auto viaRight = openMenu(3);
    ASSERT_TRUE(viaRight) << "a right click opened no menu";
    probe->pressChord({"Escape"});
    ASSERT_TRUE(eventually([&] { return probe->popups(kWindowClass, 40).empty(); }, 20s));
    const auto viaLeft = openMenu(1);
    ASSERT_TRUE(viaLeft) << "a left click opened no menu";

    // Ctrl+Q while the menu is open chooses "Quit".
    const auto chosen = std::chrono::steady_clock::now();
    probe->pressChord({"Control_L", "q"});
    const auto status = app->waitForExit(30s);
    const auto took = std::chrono::steady_clock::now() - chosen;
    EXPECT_TRUE(exitedCleanly(status));
    EXPECT_LT(took, 3s);

    const auto messages = storedMessages();
    const std::vector<std::string> expected = {
        "AppDelegate quitApplication called", "applicationWillTerminate called",
        "AppDelegate stopWebSocketStatusMonitoring called", "WebSocket status monitoring stopped",
        "MainViewModel cleanup called"};
    const auto start = std::find(messages.begin(), messages.end(), expected[0]);
    ASSERT_NE(start, messages.end());
    EXPECT_EQ(std::vector<std::string>(start, std::min(start + 5, messages.end())), expected);
    // Only the model's own clean-up lines follow.
    for (auto it = start + 5; it < messages.end(); ++it) {
        EXPECT_EQ(it->rfind("MainViewModel", 0), 0u) << *it;
    }
    for (const auto& line : app->errorLines()) {
        EXPECT_EQ(line.find("Sanitizer"), std::string::npos) << line;
    }
}

TEST_F(ProgramEndToEnd, StartAtLoginAndExportWorkFromTheMenu) {
    ASSERT_TRUE(server->startWindowManager());
    app = startApp();
    ASSERT_TRUE(waitForTrayIcon());
    ASSERT_TRUE(waitForStored("Quillmar Viroduda Duvedi Mac - UI Mode Active"));
    const auto waitForWindow = [&](const std::string& title) {
        return eventually([&] { return !probe->titledWindows(kWindowClass, title).empty(); }, 20s);
    };
    const auto waitForNoWindow = [&](const std::string& title) {
        return eventually([&] { return probe->titledWindows(kWindowClass, title).empty(); }, 20s);
    };

    // The first enabled item is "Start at Login".
    ASSERT_TRUE(openMenu(1));
    probe->pressChord({"Down"});
    probe->pressChord({"Return"});
    ASSERT_TRUE(waitForWindow("Enabled")) << "no \"Enabled\" alert";
    const fs::path entry =
        root / "config" / "autostart" / "com.quillmar.autofillassist.loginitem.desktop";
    EXPECT_TRUE(fs::exists(entry));
    ASSERT_TRUE(pressWhenFocused(*probe, "Enabled", {"Return"}));
    ASSERT_TRUE(waitForNoWindow("Enabled"));
    EXPECT_FALSE(app->waitForExit(300ms));  // the program outlives its alert
    EXPECT_EQ(probe->trayIcons(kWindowClass).size(), 1u);

    // Ctrl+E opens the save dialog in the home folder with the default name; Return saves.
    ASSERT_TRUE(openMenu(1));
    probe->pressChord({"Control_L", "e"});
    ASSERT_TRUE(pressWhenFocused(*probe, "Export Logs as CSV", {"Return"})) << "no save dialog";
    ASSERT_TRUE(pressWhenFocused(*probe, "Export Successful", {"Return"}))
        << "no \"Export Successful\" alert";
    ASSERT_TRUE(waitForNoWindow("Export Successful"));

    std::vector<fs::path> exported;
    for (const auto& file : fs::directory_iterator(root / "home")) {
        if (file.path().extension() == ".csv") {
            exported.push_back(file.path());
        }
    }
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_TRUE(exported[0].filename().string().starts_with("Quillmar_Viroduda_Duvedi_Logs_"));
    std::ifstream csv(exported[0]);
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(header, "sequenceNumber,timestamp,source,level,message,object,file,lineno");
    EXPECT_FALSE(app->waitForExit(10ms));
}

TEST_F(ProgramEndToEnd, SigtermWhileAnAlertIsUpEndsCleanly) {
    ASSERT_TRUE(server->startWindowManager());
    app = startApp();
    ASSERT_TRUE(waitForTrayIcon());
    ASSERT_TRUE(openMenu(1));
    probe->pressChord({"Down"});
    probe->pressChord({"Return"});
    ASSERT_TRUE(
        eventually([&] { return !probe->titledWindows(kWindowClass, "Enabled").empty(); }, 20s));
    kill(app->pid(), SIGTERM);
    EXPECT_TRUE(exitedCleanly(app->waitForExit(20s)));
    EXPECT_EQ(storedCount("applicationWillTerminate called"), 1);
}

TEST_F(ProgramEndToEnd, SigtermWhileEventsStreamInEndsCleanly) {
    ASSERT_TRUE(server->startWindowManager());
    startStandin();
    app = startApp();
    ASSERT_TRUE(standin->waitForLine("session", 30s));
    ASSERT_TRUE(waitForStored("Quillmar Viroduda Duvedi Mac - UI Mode Active"));
    std::thread stream([&] {
        for (int i = 0; i < 400; ++i) {
            standin->writeLine(
                R"(send {"type":"generalevent","data":{"type":"authdone","data":{"mkey":true,"ble":false}}})");
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_TRUE(waitForStored("UtilityEventCallback: Received payload", 20));
    kill(app->pid(), SIGTERM);
    const auto status = app->waitForExit(30s);
    stream.join();
    EXPECT_TRUE(exitedCleanly(status));
    EXPECT_EQ(storedCount("applicationWillTerminate called"), 1);
    for (const auto& line : app->errorLines()) {
        EXPECT_EQ(line.find("Sanitizer"), std::string::npos) << line;
        EXPECT_EQ(line.find("runtime error"), std::string::npos) << line;
    }
}

TEST_F(ProgramEndToEnd, WithoutATrayItSaysSoRunsOnAndShowsTheIconOnceATrayAppears) {
    app = startApp();
    EXPECT_TRUE(app->waitForErrorText("System tray not available", 30s));
    EXPECT_TRUE(waitForStored("System tray not available"));
    EXPECT_FALSE(app->waitForExit(500ms));
    // A tray that appears later gets the icon.
    ASSERT_TRUE(server->startWindowManager());
    EXPECT_TRUE(waitForTrayIcon());
    kill(app->pid(), SIGINT);
    EXPECT_TRUE(exitedCleanly(app->waitForExit(30s)));
}

namespace credential_list_e2e {
// A credential list panel at `panel`: taps at points of its 400 x 500 card.
void tap(qv_test::XProbe& probe, const qv_test::ScreenRect& panel, int x, int y) {
    probe.click(panel.x + x, panel.y + y, 1);
}

// Whether a stored message contains `part`.
bool anyContains(const std::vector<std::string>& messages, const std::string& part) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

}  // namespace credential_list_e2e

TEST_F(ProgramEndToEnd, TheCredentialListShowsAThousandPassesFillsThePenAndSearches) {
    using namespace credential_list_e2e;
    ASSERT_TRUE(server->startWindowManager());
    startStandin();
    app = startApp();
    ASSERT_TRUE(standin->waitForLine("session", 30s));
    // The permission requests of start-up are over, and their modal alerts (this display grants
    // none) dismissed, before anything is clicked.
    ASSERT_TRUE(waitForStored("All permissions completed", 1, 30s));
    for (const char* alert :
         {"Accessibility Permission Required", "Input Monitoring Permission Required"}) {
        for (int i = 0; i < 10 && !probe->titledWindows(kWindowClass, alert).empty(); ++i) {
            const auto shown = probe->titledWindows(kWindowClass, alert);
            ASSERT_TRUE(pressWhenFocused(*probe, alert, {"Return"})) << alert;
            eventually(
                [&] {
                    const auto now = probe->titledWindows(kWindowClass, alert);
                    return now.empty() || now[0].window != shown[0].window;
                },
                20s);
        }
        ASSERT_TRUE(probe->titledWindows(kWindowClass, alert).empty()) << alert;
    }

    const auto send = [&](const std::string& type, const nlohmann::json& data) {
        standin->writeLine("send " + nlohmann::json{{"type", type}, {"data", data}}.dump());
    };
    send("connection", {{"connected", true}});
    send("macauthappdata", {{"isauth", true},
                            {"pass", qv_test::kPassphrase},
                            {"mobileno", "5550100"},
                            {"maxauthtime", 5}});
    nlohmann::json passes = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i) {
        char uid[16];
        std::snprintf(uid, sizeof uid, "p%04d", i);
        passes.push_back(qv_test::passJson(qv_test::storedPass(uid)));
    }
    send("macfirstthreecredentials", {{"credentials", passes}});
    // A detected page opens the list; "Reset" leads from it to the thousand passes.
    send("urldetectedpass", {{"purpose", "urldetectedpass"},
                             {"model", "Pass"},
                             {"result", "ok"},
                             {"data",
                              {{"weburl", "https://page.test"},
                               {"clientid", "c"},
                               {"passes", {qv_test::passJson(qv_test::storedPass("page"))}}}}});
    // Taps land where they aim once the panel stands above the logo, where the strip would.
    const auto placed =
        qv_test::waitForPanelAbove(*probe, kWindowClass, "List Credentials", 60, 60, 12, 30s);
    ASSERT_TRUE(placed) << "the list did not open above the logo";
    const auto panel = *placed;
    tap(*probe, panel, 344, 28);  // "Reset"
    ASSERT_TRUE(waitForStored("ListCredentialsModalView: buildCredentialDisplays result", 2));

    // The first row's eye expands it; the password's pen arms typing.
    tap(*probe, panel, 340, 132);  // left of the scroll bar
    ASSERT_TRUE(waitForStored(
        "ListCredentialsModalView: Toggling expanded state for credential with ID: p0000"));
    tap(*probe, panel, 54, 244);
    EXPECT_TRUE(waitForStored("Text stored for typing"));

    // The next left click, into another application, types the password there.
    const fs::path typed = root / "typed.txt";
    auto receiver = ChildProcess::start({kTextReceiver, typed.string()}, environment());
    ASSERT_NE(receiver, nullptr);
    std::vector<qv_test::ScreenRect> receivers;
    ASSERT_TRUE(eventually(
        [&] { return !(receivers = probe->titledWindows("qv_text_receiver", "receiver")).empty(); },
        20s));
    ASSERT_TRUE(eventually([&] { return fs::exists(typed); }, 20s));
    probe->click(receivers[0].x + 40, receivers[0].y + 40, 1);
    const std::string typedText = qv_test::waitForFileText(typed, "pw-SECRET-p0000", 30s);
    EXPECT_EQ(typedText, "pw-SECRET-p0000");

    // A search typed into the field reaches the desktop app, once a tap has given the list the
    // keyboard (it does not take it when it opens).
    tap(*probe, panel, 190, 67);
    ASSERT_TRUE(eventually([&] { return probe->focusWithin(panel.window); }, 20s))
        << "the list did not get the keyboard";
    for (const char* key : {"f", "i", "n", "d"}) {
        probe->pressChord({key});
    }
    probe->pressChord({"Return"});
    const auto search = standin->waitForLine(
        [](const std::string& l) { return l.find("\"searchcredentials\"") != std::string::npos; },
        30s);
    ASSERT_TRUE(search);
    const auto request = nlohmann::json::parse(search->substr(std::string("plaintext ").size()));
    EXPECT_EQ(request["data"]["text"], "find");
    const int dbEventsBefore = storedCount("Handling db event called");
    send("db-event", {{"purpose", "searchpass"},
                      {"model", "Pass"},
                      {"result", "ok"},
                      {"data", nlohmann::json::array()}});
    ASSERT_TRUE(waitForStored("Handling db event called", dbEventsBefore + 1));

    // No fixture secret in the log store, nor in the export that adds the core's log.
    ASSERT_TRUE(openMenu(1));
    probe->pressChord({"Control_L", "e"});
    ASSERT_TRUE(pressWhenFocused(*probe, "Export Logs as CSV", {"Return"})) << "no save dialog";
    ASSERT_TRUE(pressWhenFocused(*probe, "Export Successful", {"Return"})) << "no export alert";

    // What must be stored is read through SQLite, which also reads the rows still in the
    // write-ahead log; what must never be stored is looked for in every file of the store.
    EXPECT_TRUE(anyContains(storedMessages(), "buildCredentialDisplays"));
    std::vector<fs::path> exports;
    for (const auto& file : fs::directory_iterator(root / "home")) {
        if (file.path().extension() == ".csv") {
            exports.push_back(file.path());
        }
    }
    ASSERT_EQ(exports.size(), 1u) << "no export";
    EXPECT_NE(qv_test::fileContents(exports[0]).find("buildCredentialDisplays"), std::string::npos);
    std::vector<fs::path> texts = qv_test::logStoreFiles(folders);
    ASSERT_FALSE(texts.empty()) << "no log store";
    texts.push_back(exports[0]);
    for (const auto& file : texts) {
        const std::string bytes = qv_test::fileContents(file);
        EXPECT_EQ(bytes.find("SECRET"), std::string::npos) << file;
        EXPECT_EQ(bytes.find(qv_test::kPassphrase), std::string::npos) << file;
    }
    kill(app->pid(), SIGTERM);
    EXPECT_TRUE(exitedCleanly(app->waitForExit(30s)));
}

}  // namespace
