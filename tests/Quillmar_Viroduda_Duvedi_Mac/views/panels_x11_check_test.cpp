// The panels on a real X server with jwm, next to an xterm that has the focus: clicks on the
// logo and strip leave the focus where it is, typed text lands in the xterm, the list opened by
// its flag does not take the focus while a modal does, the logo stays above a raised xterm and
// follows a drag with the strip beside it. Saves screenshots in build/screenshots/.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/eventually.hpp"
#include "support/x_probe.hpp"
#include "support/x_server.hpp"

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Frame {
    int x = -1, y = -1, width = -1, height = -1;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

// The check program behind two FIFOs: commands to its standard input, replies from its output.
class CheckProgram {
  public:
    CheckProgram(const fs::path& directory, const std::string& display) {
        const fs::path in = directory / "commands", out = directory / "replies";
        mkfifo(in.c_str(), 0600);
        mkfifo(out.c_str(), 0600);
        // Read-write opens never block on the other end.
        commands_ = ::open(in.c_str(), O_RDWR);
        replies_ = ::open(out.c_str(), O_RDWR);
        const std::string program = QV_PANELS_CHECK_APP;
        pid_ = qv_test::spawnProcess(
            {"sh", "-c", "exec '" + program + "' <'" + in.string() + "' >'" + out.string() + "'"},
            {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
    }
    ~CheckProgram() {
        if (pid_ > 0) {
            qv_test::stopProcess(pid_);
        }
        ::close(commands_);
        ::close(replies_);
    }

    // The next reply line that is not a "sent" notice; empty on time-out.
    std::string readLine(std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (lines_.empty()) {
            if (!receive(deadline)) {
                return {};
            }
        }
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        return line;
    }

    // Waits until `count` requests have been sent in all: the program sends on its own
    // schedule, after the reply to the command that caused it.
    bool waitForSent(std::size_t count, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (sent_.size() < count) {
            if (!receive(deadline)) {
                return false;
            }
        }
        return true;
    }

    std::string command(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(commands_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        return readLine();
    }

    // Frames of logo, strip and the last panel.
    std::map<std::string, Frame> geometry() {
        std::istringstream in(command("geometry"));
        std::string word;
        in >> word;
        std::map<std::string, Frame> frames;
        std::string name;
        while (in >> name) {
            Frame f;
            in >> f.x >> f.y >> f.width >> f.height;
            frames[name] = f;
        }
        return frames;
    }

    const std::vector<std::string>& sent() const { return sent_; }

    // Asks the program to quit and waits for it; its exit status (the sanitizers report leaks
    // and errors through it), or -1 when it did not end in time.
    int quit() {
        const std::string text = "quit\n";
        (void)::write(commands_, text.data(), text.size());
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }

  private:
    // Reads what comes before `deadline`, sorting its lines into replies and sent requests;
    // false once the deadline has passed.
    bool receive(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            return false;
        }
        pollfd p{replies_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
            char chunk[4096];
            const ssize_t n = ::read(replies_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            }
        }
        for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (line.rfind("sent ", 0) == 0) {
                sent_.push_back(line.substr(5));
            } else {
                lines_.push_back(std::move(line));
            }
        }
        return true;
    }

    int commands_ = -1;
    int replies_ = -1;
    pid_t pid_ = -1;
    std::string buffer_;
    std::deque<std::string> lines_;
    std::vector<std::string> sent_;
};

class PanelsX11Check : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        server_ = qv_test::XServer::start({1280, 800, {}}, &error);
        ASSERT_TRUE(server_) << error;
        ASSERT_TRUE(server_->startWindowManager());
        display_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(display_, nullptr);
        probe_ = qv_test::XProbe::open(server_->display());
        ASSERT_NE(probe_, nullptr);
        directory_ = fs::temp_directory_path() / ("qv-panels-" + std::to_string(::getpid()));
        fs::create_directories(directory_);
        typed_ = directory_ / "typed.txt";
        xterm_ = qv_test::spawnProcess({"xterm", "-title", "xterm", "-geometry", "200x60+0+0", "-e",
                                        "sh", "-c", "stty -echo; cat > '" + typed_.string() + "'"},
                                       {"DISPLAY=" + server_->display()});
        ASSERT_GT(xterm_, 0);
        screenshots_ = fs::path(QV_SOURCE_ROOT) / "build" / "screenshots";
        fs::create_directories(screenshots_);
    }

    void TearDown() override {
        program_.reset();
        if (xterm_ > 0) {
            qv_test::stopProcess(xterm_);
        }
        probe_.reset();
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
        server_.reset();
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    Window focus() {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(display_, &window, &revert);
        return window;
    }

    // The server handles a client's requests in order, and the programs see the events in
    // that order: no pause is needed between them.
    void pointerTo(int x, int y) {
        XTestFakeMotionEvent(display_, 0, x, y, 0);
        XSync(display_, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down ? True : False, 0);
        XSync(display_, False);
    }
    void clickAt(int x, int y) {
        pointerTo(x, y);
        button(true);
        button(false);
    }
    // Press at a point, move there plus (dx, dy) in ten steps, and release once `arrived`
    // holds. A window manager that starts its move after some of the motions follows the next
    // one, so the pointer twitches by a pixel while waiting.
    void drag(int x, int y, int dx, int dy, const std::function<bool()>& arrived = {}) {
        pointerTo(x, y);
        button(true);
        for (int step = 1; step <= 10; ++step) {
            pointerTo(x + dx * step / 10, y + dy * step / 10);
        }
        if (arrived) {
            int twitch = 0;
            EXPECT_TRUE(qv_test::eventually(
                [&] {
                    twitch ^= 1;
                    pointerTo(x + dx + twitch, y + dy);
                    return arrived();
                },
                20s))
                << "the drag was not followed";
            pointerTo(x + dx, y + dy);
        }
        button(false);
    }
    void type(const std::string& text) {
        for (char c : text) {
            const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(c);
            const KeyCode code = XKeysymToKeycode(display_, sym);
            XTestFakeKeyEvent(display_, code, True, 0);
            XTestFakeKeyEvent(display_, code, False, 0);
        }
        XSync(display_, False);
    }
    // The screen's colour at a point, as 0xRRGGBB.
    unsigned long pixel(int x, int y) {
        XImage* image =
            XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return 0;
        }
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }
    static bool isLogoYellow(unsigned long rgb) {
        return (rgb >> 16) > 0xE0 && ((rgb >> 8) & 0xFF) > 0xB0 && (rgb & 0xFF) < 0x60;
    }
    void shot(const std::string& name, const std::string& which) {
        const fs::path file = screenshots_ / name;
        EXPECT_EQ(program_->command("shot " + file.string() + " " + which),
                  "saved " + file.string());
    }

    std::unique_ptr<qv_test::XServer> server_;
    Display* display_ = nullptr;
    std::unique_ptr<qv_test::XProbe> probe_;
    pid_t xterm_ = -1;
    fs::path directory_, typed_, screenshots_;
    std::unique_ptr<CheckProgram> program_;
};

TEST_F(PanelsX11Check, PanelsKeepTheFocusWhereItBelongsAndFollowTheLogo) {
    program_ = std::make_unique<CheckProgram>(directory_, server_->display());
    ASSERT_EQ(program_->readLine(60s), "ready");
    CheckProgram& app = *program_;

    // The xterm has the focus.
    const auto xterm =
        qv_test::waitForWindow([&] { return probe_->titledWindows("XTerm", "xterm"); }, 20s);
    ASSERT_TRUE(xterm) << "no xterm";
    clickAt(300, 200);
    ASSERT_TRUE(qv_test::eventually([&] { return probe_->focusWithin(xterm->window); }, 20s));
    const Window xtermFocus = focus();
    ASSERT_GT(xtermFocus, static_cast<Window>(PointerRoot));

    Frame logo = app.geometry()["logo"];
    ASSERT_EQ(logo.width, 60);
    shot("logo.png", "logo");

    // A tap on the logo opens the strip and asks for the current page; the focus stays.
    clickAt(logo.centreX(), logo.centreY());
    Frame strip;
    ASSERT_TRUE(
        qv_test::eventually([&] { return (strip = app.geometry()["strip"]).width == 252; }, 20s));
    EXPECT_EQ(focus(), xtermFocus);
    EXPECT_TRUE(app.waitForSent(1));
    EXPECT_EQ(app.sent(), std::vector<std::string>{"requesturldetectmanual"});
    shot("strip_disconnected.png", "strip");
    EXPECT_EQ(app.command("set isConnected 1"), "ok");
    EXPECT_EQ(app.command("set isAuthenticated 1"), "ok");
    shot("strip_ready.png", "strip");

    // A click on the strip's backing keeps the focus too; typed text lands in the xterm.
    clickAt(strip.x + 5, strip.centreY());
    EXPECT_EQ(focus(), xtermFocus);
    type("abc\n");
    EXPECT_EQ(qv_test::waitForFileText(typed_, "abc\n", 20s), "abc\n");

    // Raising the xterm (a click on it does) leaves the logo above it.
    clickAt(300, 200);
    EXPECT_TRUE(
        qv_test::eventually([&] { return isLogoYellow(pixel(logo.x + 4, logo.centreY())); }, 20s))
        << std::hex << pixel(logo.x + 4, logo.centreY());

    // The list opened by its flag leaves the focus alone; a modal takes it.
    EXPECT_EQ(app.command("set showCredentialListWindow 1"), "ok");
    EXPECT_EQ(focus(), xtermFocus);
    // Each panel's frame (title bar included) stands 12 above the strip, centred on it: the
    // first one is placed again once its frame margins are known.
    const auto expectAboveStrip = [&](const char* which) {
        Frame panel;
        qv_test::eventually(
            [&] {
                panel = app.geometry()["last"];
                return panel.y + panel.height + 12 == strip.y;
            },
            20s);
        EXPECT_GT(panel.height, 500) << which << ": frame with its title bar";
        EXPECT_EQ(panel.y + panel.height + 12, strip.y) << which;
        EXPECT_NEAR(panel.centreX(), strip.centreX(), 1) << which;
    };
    expectAboveStrip("list");
    EXPECT_EQ(app.command("set showAddCredentialWindow 1"), "ok");
    EXPECT_TRUE(qv_test::eventually([&] { return focus() != xtermFocus; }, 20s));
    expectAboveStrip("modal");
    shot("modal.png", "last");

    // A press on a modal's background moves it through the window manager; the strip stays.
    const Frame before = app.geometry()["last"];
    const auto movedBy = [&](int dx, int dy) {
        const Frame now = app.geometry()["last"];
        return std::abs(now.x - (before.x + dx)) <= 3 && std::abs(now.y - (before.y + dy)) <= 3;
    };
    drag(before.centreX(), before.y + 250, -100, -50, [&] { return movedBy(-100, -50); });
    const auto afterMove = app.geometry();
    EXPECT_NEAR(afterMove.at("last").x, before.x - 100, 3);
    EXPECT_NEAR(afterMove.at("last").y, before.y - 50, 3);
    EXPECT_EQ(afterMove.at("strip").x, strip.x);

    // A press outside the centre disc drags the logo; the strip follows.
    drag(logo.x + 30 + 24, logo.y + 30, -600, -300);
    auto moved = app.geometry();
    qv_test::eventually(
        [&] {
            moved = app.geometry();
            return std::abs(moved.at("logo").x - (logo.x - 600)) <= 2 &&
                   moved.at("strip").centreY() == moved.at("logo").centreY();
        },
        20s);
    const Frame dragged = moved.at("logo");
    strip = moved.at("strip");
    EXPECT_NEAR(dragged.x, logo.x - 600, 2);
    EXPECT_NEAR(dragged.y, logo.y - 300, 2);
    EXPECT_EQ(strip.centreY(), dragged.centreY());
    EXPECT_TRUE(strip.x + strip.width + 8 == dragged.x || strip.x == dragged.x + 60 + 8)
        << strip.x << " beside " << dragged.x;
    EXPECT_EQ(app.sent().size(), 1u) << "the drag did not tap";

    // A clean exit: nothing leaked, nothing misused.
    EXPECT_EQ(app.quit(), 0);
}

TEST_F(PanelsX11Check, WithoutAStripAPanelStandsAtTheBottomLeftCorner) {
    program_ = std::make_unique<CheckProgram>(directory_, server_->display());
    ASSERT_EQ(program_->readLine(60s), "ready");
    CheckProgram& app = *program_;
    EXPECT_EQ(app.command("set showUserDetailsWindow 1"), "ok");
    const Frame cornered = app.geometry()["last"];
    EXPECT_EQ(cornered.x, 0);
    EXPECT_EQ(cornered.y + cornered.height, 800);
    EXPECT_EQ(app.geometry()["strip"].width, -1);
    EXPECT_EQ(app.command("closeall"), "ok");
    EXPECT_EQ(app.geometry()["last"].width, -1);
    EXPECT_EQ(app.quit(), 0);
}

}  // namespace
