// The modal panels in the real program on Xvfb and jwm, against the desktop-app stand-in
// program: a credential typed into the form with XTest reaches the desktop app as typed, the
// biometric panel drives the device requests and shows the desktop app's answers, and a locked
// BLE-only row of the list leads through the biometric panel back to the list, unlocked.

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "credential_fixtures.hpp"
#include "passphrase_cipher.hpp"
#include "support/child_process.hpp"
#include "support/program_e2e.hpp"
#include "support/program_log_store.hpp"
#include "support/x_probe.hpp"
#include "support/x_server.hpp"

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using qv_test::ChildProcess;
using qv_test::ScreenRect;

const std::string kWindowClass = "quillmar_viroduda_duvedi";
constexpr const char* kPass = "vault-pass";

// Before main, while the process has one thread: no other desktop-app server on the host's
// loopback is found first.
const bool privateNetwork = qv_test::enterPrivateNetworkOrSay();

using qv_test::eventually;

// The whole screen as build/screenshots/<name>.png; the image, null when the display cannot be
// read.
QImage capture(const std::string& displayName, const std::string& name) {
    QImage picture;
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return picture;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    if (XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap)) {
        picture = QImage(attributes.width, attributes.height, QImage::Format_RGB32);
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)));
            }
        }
        XDestroyImage(image);
        const fs::path directory = fs::path(QV_SOURCE_ROOT) / "build" / "screenshots";
        fs::create_directories(directory);
        picture.save(QString::fromStdString((directory / (name + ".png")).string()));
    }
    XCloseDisplay(display);
    return picture;
}

// The lock overlay's grey over a white row (neither the row nor the overlay's white text).
bool lockGrey(QColor colour) {
    return colour.red() > 120 && colour.red() < 200 && std::abs(colour.red() - colour.blue()) < 12;
}
bool white(QColor colour) {
    return colour.red() > 240 && colour.green() > 240 && colour.blue() > 240;
}

class ModalPanelsEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        server = qv_test::XServer::start({}, &error);
        ASSERT_NE(server, nullptr) << error;
        ASSERT_TRUE(server->startWindowManager());
        probe = qv_test::XProbe::open(server->display());
        ASSERT_NE(probe, nullptr);

        std::mt19937 random(std::random_device{}());
        const int port = 10001 + static_cast<int>(random() % 999);
        standin = ChildProcess::start({QV_STANDIN_TOOL, "--port", std::to_string(port)});
        ASSERT_NE(standin, nullptr);
        ASSERT_TRUE(standin->waitForLine("listening " + std::to_string(port), 20s));
        app = ChildProcess::start({QV_APP_EXECUTABLE},
                                  folders.environment(server->display(), QV_LSAN_SUPPRESSIONS));
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(
            standin->waitForLine(R"(plaintext {"type":"maclogindonerequest","data":{}})", 30s));
        // Signed in on the desktop app.
        send({{"type", "macauthappdata"},
              {"data",
               {{"isauth", true}, {"pass", kPass}, {"mobileno", "5550100"}, {"maxauthtime", 5}}}});
    }

    void TearDown() override {
        app.reset();
        standin.reset();
        probe.reset();
        server.reset();
    }

    void send(const json& message) { ASSERT_TRUE(standin->writeLine("send " + message.dump())); }

    // The next message of this type the program sends to the desktop app.
    std::optional<json> received(const std::string& type, std::chrono::milliseconds timeout = 30s) {
        const auto line = standin->waitForLine(
            [&](const std::string& l) {
                return l.starts_with("plaintext ") &&
                       l.find("\"type\":\"" + type + "\"") != std::string::npos;
            },
            timeout);
        if (!line) {
            return std::nullopt;
        }
        return json::parse(line->substr(std::string("plaintext ").size()));
    }

    std::optional<ScreenRect> waitForWindow(const std::function<std::vector<ScreenRect>()>& find,
                                            std::chrono::milliseconds timeout = 20s) {
        return qv_test::waitForWindow(find, timeout);
    }
    // The panel once it stands above the logo (and the strip beside it), where the program
    // places it.
    std::optional<ScreenRect> panel(const std::string& title) {
        return qv_test::waitForPanelAbove(*probe, kWindowClass, title, 60, 60, 12, 20s);
    }
    // The panel, placed, once the window manager has given it the keyboard.
    std::optional<ScreenRect> focusedPanel(const std::string& title) {
        if (!panel(title)) {
            return std::nullopt;
        }
        return qv_test::waitForFocusedWindow(*probe, kWindowClass, title, 20s);
    }

    // Unfolds the strip from the logo and presses its button `index` (0 add, 3 biometric).
    void pressStripButton(int index) {
        const auto logo = waitForWindow([&] { return probe->sizedWindows(kWindowClass, 60, 60); });
        ASSERT_TRUE(logo) << "no logo";
        if (probe->sizedWindows(kWindowClass, 252, 60).empty()) {
            probe->click(logo->centerX(), logo->centerY(), 1);
        }
        // The strip stands beside the logo once placed; a click before that may miss it.
        const auto beside = [&]() -> std::vector<ScreenRect> {
            const auto strips = probe->sizedWindows(kWindowClass, 252, 60);
            const auto logos = probe->sizedWindows(kWindowClass, 60, 60);
            if (strips.size() != 1 || logos.size() != 1 ||
                strips[0].centerY() != logos[0].centerY() ||
                (strips[0].x + 252 + 8 != logos[0].x && strips[0].x != logos[0].x + 60 + 8)) {
                return {};
            }
            return strips;
        };
        const auto strip = waitForWindow(beside);
        ASSERT_TRUE(strip) << "no strip beside the logo";
        // Four 48 px buttons 12 px apart, centred in 252.
        probe->click(strip->x + 12 + 24 + index * 60, strip->y + 30, 1);
    }

    // The desktop app's reader connects and sends its first message.
    void readerConnects() {
        send({{"type", "bluetoothevent"},
              {"data",
               {{"type", "deviceConnected"},
                {"data", {{"is_connected", true}, {"device_name", "Reader-7"}}}}}});
        send({{"type", "bluetoothevent"},
              {"data", {{"type", "blefirstmessage"}, {"data", {{"blefirtstmsg", true}}}}}});
    }
    void readerAuthenticates() {
        send({{"type", "bluetoothevent"},
              {"data",
               {{"type", "authresponse"},
                {"data", {{"authsuccess", true}, {"commandpurpose", "auth"}}}}}});
    }

    int storedCount(const std::string& message) const {
        const auto messages = qv_test::storedLogMessages(folders);
        return static_cast<int>(std::count(messages.begin(), messages.end(), message));
    }
    bool waitForStored(const std::string& message, int count = 1) {
        return eventually([&] { return storedCount(message) >= count; }, 30s);
    }

    void type(const std::string& text) {
        for (const char c : text) {
            std::vector<std::string> chord;
            if (c >= 'A' && c <= 'Z') {
                chord = {"Shift_L", std::string(1, static_cast<char>(c - 'A' + 'a'))};
            } else if (c == ' ') {
                chord = {"space"};
            } else if (c == '.') {
                chord = {"period"};
            } else if (c == '-') {
                chord = {"minus"};
            } else {
                chord = {std::string(1, c)};
            }
            probe->pressChord(chord);
        }
    }

    qv_test::ProgramFolders folders;
    std::unique_ptr<qv_test::XServer> server;
    std::unique_ptr<qv_test::XProbe> probe;
    std::unique_ptr<ChildProcess> standin;
    std::unique_ptr<ChildProcess> app;
};

TEST_F(ModalPanelsEndToEnd, ATypedCredentialReachesTheDesktopAppAsTyped) {
    pressStripButton(0);
    // Keys typed before the form has the keyboard go elsewhere, and the rest of the fields
    // shift by one.
    const auto form = focusedPanel("Add Credential");
    ASSERT_TRUE(form) << "no form with the keyboard";
    ASSERT_EQ(form->width, 400);
    ASSERT_EQ(form->height, 500);
    probe->click(form->x + 200, form->y + 96, 1);  // into the service name field
    ASSERT_TRUE(probe->focusWithin(form->window));

    type("Mail");
    probe->pressChord({"Tab"});
    type("mail.example.com");
    probe->pressChord({"Tab"});
    type("ada");
    probe->pressChord({"Tab"});
    type(" pw-Secret1");
    probe->click(form->x + 290, form->y + 425, 1);  // Save

    const auto request = received("addcredentials");
    ASSERT_TRUE(request) << "nothing sent";
    // The form stays until the desktop app answers, with every key and the click handled.
    capture(server->display(), "e2e_form_typed");
    const auto plain =
        quillmar::cryptoJSDecrypt((*request)["data"]["credential"].get<std::string>(), kPass);
    ASSERT_TRUE(plain);
    const auto fields = json::parse(*plain)["fields"];
    EXPECT_EQ(fields["servicename"], "Mail");
    EXPECT_EQ(fields["website"], "https://mail.example.com");
    EXPECT_EQ(fields["additionalFields"]["username"], "ada");
    EXPECT_EQ(fields["additionalFields"]["password"], " pw-Secret1") << "the leading blank is kept";

    send({{"type", "macaddcredentialresult"}, {"data", {{"success", true}}}});
    EXPECT_TRUE(eventually(
        [&] { return probe->titledWindows(kWindowClass, "Add Credential").empty(); }, 20s))
        << "the panels stay open";
}

TEST_F(ModalPanelsEndToEnd, TheBiometricPanelConnectsAndAuthenticatesThroughTheDesktopApp) {
    pressStripButton(3);
    const auto view = focusedPanel("Biometric Auth");
    ASSERT_TRUE(view) << "no biometric panel with the keyboard";

    capture(server->display(), "e2e_biometric_open");
    probe->click(view->x + 342, view->y + 74, 1);  // Connect
    ASSERT_TRUE(received("bleconnect"));
    readerConnects();
    // The button takes a click once the device is ready: its blue turns from pale to full.
    const auto authenticateEnabled = [&] {
        const QImage screen = capture(server->display(), "e2e_biometric_ready");
        int blue = 0;
        for (int x = 20; x < 380; ++x) {
            const QColor c = screen.pixelColor(view->x + x, view->y + 195);
            blue +=
                std::abs(c.red() - 0x1f) < 12 && std::abs(c.green() - 0x62) < 12 && c.blue() > 240;
        }
        return blue > 100;
    };
    ASSERT_TRUE(eventually(authenticateEnabled, 20s)) << "Authenticate stays disabled";

    probe->click(view->x + 200, view->y + 195, 1);  // Authenticate
    ASSERT_TRUE(received("bleauth"));
    readerAuthenticates();
    ASSERT_TRUE(waitForStored("BLE auth success: authDone stamped"));
    // Opened from the strip: the panel stays after the success, also past the pause after
    // which a panel opened from a locked row gives way to the list.
    std::this_thread::sleep_for(1500ms);
    capture(server->display(), "e2e_biometric_authenticated");
    EXPECT_FALSE(probe->titledWindows(kWindowClass, "Biometric Auth").empty());
}

TEST_F(ModalPanelsEndToEnd, ALockedRowOpensTheBiometricPanelAndTheListComesBackUnlocked) {
    // One BLE-only pass and no biometric authentication yet.
    const std::string uid = "door-7";
    const quillmar::VanticReadPass pass{
        .id = 7,
        .uid = uid,
        .name = "Door",
        .url = "https://door.test",
        .onlyble = true,
        .data = qv_test::encrypted(
            qv_test::usableItem(uid, qv_test::encrypted(qv_test::credentialsFields(uid), kPass)),
            kPass),
        .passtype = "login",
        .passperiod = "0"};
    const auto answerWithThePass = [&] {
        ASSERT_TRUE(received("getfirstthreecredentials"));
        send({{"type", "macfirstthreecredentials"},
              {"data", {{"credentials", {qv_test::passJson(pass)}}}}});
    };
    const std::string listed = "ListCredentialsModalView: buildCredentialDisplays result";
    const std::string expanded =
        "ListCredentialsModalView: Toggling expanded state for credential with ID: " + uid;

    pressStripButton(1);
    answerWithThePass();
    auto list = panel("List Credentials");
    ASSERT_TRUE(list) << "no list";
    ASSERT_TRUE(waitForStored(listed));
    // The first row's header: its eye at (354, 132), bare background at (300, 132).
    const auto rowShows = [&](const std::string& name, bool (*shade)(QColor)) {
        return eventually(
            [&] {
                return shade(
                    capture(server->display(), name).pixelColor(list->x + 300, list->y + 132));
            },
            20s);
    };
    EXPECT_TRUE(rowShows("e2e_list_locked", lockGrey)) << "no lock overlay";

    // A tap on the eye lands on the overlay: the biometric panel replaces the list, the row
    // stays folded.
    probe->click(list->x + 354, list->y + 132, 1);
    const auto view = panel("Biometric Auth");
    ASSERT_TRUE(view) << "the overlay opened no biometric panel";
    EXPECT_TRUE(probe->titledWindows(kWindowClass, "List Credentials").empty());
    EXPECT_EQ(storedCount(expanded), 0);

    readerConnects();
    readerAuthenticates();
    const std::string stamped = "BLE auth success: authDone stamped";
    ASSERT_TRUE(waitForStored(stamped));

    // The list comes back on its own, after the pause, in place of the panel.
    const std::string listOpened = "AppDelegate showCredentialListPanel called";
    ASSERT_TRUE(waitForStored(listOpened, 2)) << "the list did not come back";
    answerWithThePass();
    list = panel("List Credentials");
    ASSERT_TRUE(list);
    EXPECT_TRUE(eventually(
        [&] { return probe->titledWindows(kWindowClass, "Biometric Auth").empty(); }, 20s));
    const auto lines = qv_test::storedLogLines(folders);
    const auto at = [&](const std::string& message) {
        const auto found = std::find_if(lines.rbegin(), lines.rend(),
                                        [&](const auto& line) { return line.message == message; });
        return found == lines.rend() ? std::chrono::microseconds(0) : found->timestamp;
    };
    const auto pause = at(listOpened) - at(stamped);
    EXPECT_GE(pause, 800ms);
    EXPECT_LT(pause, 5s);

    ASSERT_TRUE(waitForStored(listed, 2));
    EXPECT_TRUE(rowShows("e2e_list_unlocked", white)) << "the row is still locked";
    // The same tap now reaches the eye.
    probe->click(list->x + 354, list->y + 132, 1);
    EXPECT_TRUE(waitForStored(expanded));
    EXPECT_TRUE(probe->titledWindows(kWindowClass, "Biometric Auth").empty());
    // The list came back once.
    EXPECT_EQ(storedCount(listOpened), 2);
}

}  // namespace
