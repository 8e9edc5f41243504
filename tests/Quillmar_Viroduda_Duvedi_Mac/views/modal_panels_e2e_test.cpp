// The modal panels in the real program on Xvfb and jwm, against the desktop-app stand-in
// program: a credential typed into the form with XTest reaches the desktop app as typed, and
// the biometric panel drives the device requests and shows the desktop app's answers.

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "passphrase_cipher.hpp"
#include "support/child_process.hpp"
#include "support/program_e2e.hpp"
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

// The whole screen as build/screenshots/<name>.png.
void capture(const std::string& displayName, const std::string& name) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    if (XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap)) {
        QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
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
        ASSERT_TRUE(standin->waitForLine("listening " + std::to_string(port), 10s));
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
    std::optional<json> received(const std::string& type, std::chrono::milliseconds timeout = 15s) {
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
                                            std::chrono::milliseconds timeout = 15s) {
        std::vector<ScreenRect> found;
        eventually([&] { return !(found = find()).empty(); }, timeout);
        if (found.empty()) {
            return std::nullopt;
        }
        return found[0];
    }
    // The panel once it has settled where the program places it.
    std::optional<ScreenRect> panel(const std::string& title) {
        const auto find = [&] { return probe->titledWindows(kWindowClass, title); };
        auto rect = waitForWindow(find);
        for (int look = 0; rect && look < 50; ++look) {
            std::this_thread::sleep_for(200ms);
            const auto again = waitForWindow(find);
            if (again && again->x == rect->x && again->y == rect->y) {
                break;
            }
            rect = again;
        }
        return rect;
    }

    // Unfolds the strip from the logo and presses its button `index` (0 add, 3 biometric).
    void pressStripButton(int index) {
        const auto logo = waitForWindow([&] { return probe->sizedWindows(kWindowClass, 60, 60); });
        ASSERT_TRUE(logo) << "no logo";
        auto strip = probe->sizedWindows(kWindowClass, 252, 60);
        if (strip.empty()) {
            probe->click(logo->centerX(), logo->centerY(), 1);
            const auto shown =
                waitForWindow([&] { return probe->sizedWindows(kWindowClass, 252, 60); });
            ASSERT_TRUE(shown) << "no strip";
            strip = {*shown};
        }
        // Four 48 px buttons 12 px apart, centred in 252.
        std::this_thread::sleep_for(300ms);
        probe->click(strip[0].x + 12 + 24 + index * 60, strip[0].y + 30, 1);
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
    const auto form = panel("Add Credential");
    ASSERT_TRUE(form) << "no form";
    ASSERT_EQ(form->width, 400);
    ASSERT_EQ(form->height, 500);
    std::this_thread::sleep_for(500ms);
    probe->click(form->x + 200, form->y + 96, 1);  // into the service name field
    std::this_thread::sleep_for(300ms);

    type("Mail");
    probe->pressChord({"Tab"});
    type("mail.example.com");
    probe->pressChord({"Tab"});
    type("ada");
    probe->pressChord({"Tab"});
    type(" pw-Secret1");
    std::this_thread::sleep_for(300ms);
    capture(server->display(), "e2e_form_typed");
    probe->click(form->x + 290, form->y + 425, 1);  // Save

    const auto request = received("addcredentials");
    ASSERT_TRUE(request) << "nothing sent";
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
        [&] { return probe->titledWindows(kWindowClass, "Add Credential").empty(); }, 10s))
        << "the panels stay open";
}

TEST_F(ModalPanelsEndToEnd, TheBiometricPanelConnectsAndAuthenticatesThroughTheDesktopApp) {
    pressStripButton(3);
    const auto view = panel("Biometric Auth");
    ASSERT_TRUE(view) << "no biometric panel";
    std::this_thread::sleep_for(500ms);
    probe->click(view->x + 200, view->y + 400, 1);  // activates the panel
    std::this_thread::sleep_for(300ms);

    capture(server->display(), "e2e_biometric_open");
    probe->click(view->x + 342, view->y + 74, 1);  // Connect
    ASSERT_TRUE(received("bleconnect"));
    send({{"type", "bluetoothevent"},
          {"data",
           {{"type", "deviceConnected"},
            {"data", {{"is_connected", true}, {"device_name", "Reader-7"}}}}}});
    send({{"type", "bluetoothevent"},
          {"data", {{"type", "blefirstmessage"}, {"data", {{"blefirtstmsg", true}}}}}});
    std::this_thread::sleep_for(500ms);

    probe->click(view->x + 200, view->y + 195, 1);  // Authenticate
    ASSERT_TRUE(received("bleauth"));
    send({{"type", "bluetoothevent"},
          {"data",
           {{"type", "authresponse"},
            {"data", {{"authsuccess", true}, {"commandpurpose", "auth"}}}}}});
    // Opened from the strip: the panel stays after the success.
    std::this_thread::sleep_for(1500ms);
    capture(server->display(), "e2e_biometric_authenticated");
    EXPECT_FALSE(probe->titledWindows(kWindowClass, "Biometric Auth").empty());
}

}  // namespace
