#include "typing_harness.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/eventually.hpp"
#include "us_keysyms.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qv_test {
namespace {

using namespace std::chrono_literals;
using quillmar::input::KeyStroke;

Display* dpy(void* display) {
    return static_cast<Display*>(display);
}

quillmar::x11::Keysym keysymOf(char c) {
    switch (c) {
        case '\n':
            return quillmar::x11::kKeysymReturn;
        case '\t':
            return quillmar::x11::kKeysymTab;
        case '\b':
            return quillmar::x11::kKeysymBackSpace;
        default:
            return static_cast<unsigned char>(c);
    }
}

bool runToEnd(const std::vector<std::string>& argv, const std::string& display) {
    const pid_t pid = spawnProcess(argv, {"DISPLAY=" + display});
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

Window findTitled(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        const bool match = std::string(name) == title;
        XFree(name);
        if (match)
            return window;
    }
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == None; ++i)
            found = findTitled(display, children[i], title);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

}  // namespace

std::vector<KeyStroke> strokesFor(const std::string& text) {
    std::vector<KeyStroke> strokes;
    for (const char c : text) {
        for (std::uint16_t code = 0; code < 52; ++code) {
            if (quillmar::x11::usKeysymFor({code, false}) == keysymOf(c)) {
                strokes.push_back({code, false});
                break;
            }
            if (quillmar::x11::usKeysymFor({code, true}) == keysymOf(c)) {
                strokes.push_back({code, true});
                break;
            }
        }
    }
    return strokes;
}

bool typeRun(quillmar::input::KeyboardPoster& poster, const std::vector<KeyStroke>& strokes,
             const std::function<void(std::size_t typed)>& afterKey) {
    bool posted = true;
    poster.beginRun(strokes);
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        posted = poster.post(strokes[i], true) && posted;
        std::this_thread::sleep_for(20ms);
        posted = poster.post(strokes[i], false) && posted;
        std::this_thread::sleep_for(50ms);
        if (afterKey) {
            afterKey(i + 1);
        }
    }
    poster.endRun();
    return posted;
}

std::string textAfterTyping(std::string shown, const std::string& typed) {
    for (const char c : typed) {
        if (c != '\b')
            shown.push_back(c);
        else if (!shown.empty())
            shown.pop_back();
    }
    return shown;
}

std::unique_ptr<TypingDesk> TypingDesk::start(const std::string& layout, std::string* error,
                                              Receiver receiver) {
    std::unique_ptr<TypingDesk> desk(new TypingDesk);
    desk->server_ = XServer::start(XServer::Options{}, error);
    if (!desk->server_)
        return nullptr;
    const std::string display = desk->server_->display();
    std::vector<std::string> setxkbmap{"setxkbmap", "-display", display};
    std::istringstream words(layout);
    for (std::string word; words >> word;)
        setxkbmap.push_back(word);
    if (!runToEnd(setxkbmap, display)) {
        *error = "setxkbmap " + layout + " failed";
        return nullptr;
    }
    desk->display_ = XOpenDisplay(display.c_str());
    char pattern[] = "/tmp/qv-typing-XXXXXX";
    if (desk->display_ == nullptr || mkdtemp(pattern) == nullptr) {
        *error = "no display connection or temporary folder";
        return nullptr;
    }
    desk->textFile_ = std::string(pattern) + "/text";
    desk->receiverKind_ = receiver;
    desk->receiver_ = receiver == Receiver::qtTextEdit
                          // Under ThreadSanitizer the receiver reports nothing: what it
                          // would find are Qt's own threads, not ours.
                          ? spawnProcess({QV_TEXT_RECEIVER, desk->textFile_},
                                         {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                          "TSAN_OPTIONS=report_bugs=0"})
                          : spawnProcess({"xterm", "-title", "receiver", "-e", "sh", "-c",
                                          "stty raw -echo; exec cat > '" + desk->textFile_ + "'"},
                                         {"DISPLAY=" + display});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    Window window = None;
    while ((window == None || !readFile(desk->textFile_)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        window =
            findTitled(dpy(desk->display_), DefaultRootWindow(dpy(desk->display_)), "receiver");
    }
    if (window == None || !readFile(desk->textFile_)) {
        *error = "the receiver did not show up";
        return nullptr;
    }
    desk->receiverWindow_ = window;
    // Keys typed before the focus has moved would go to the root.
    XSetInputFocus(dpy(desk->display_), window, RevertToPointerRoot, CurrentTime);
    XSync(dpy(desk->display_), False);
    const bool focused = eventually(
        [&] {
            Window focus = None;
            int revert = 0;
            XGetInputFocus(dpy(desk->display_), &focus, &revert);
            return focus == window;
        },
        20s);
    if (!focused) {
        *error = "the receiver did not get the focus";
        return nullptr;
    }
    return desk;
}

TypingDesk::~TypingDesk() {
    if (receiver_ > 0)
        stopProcess(receiver_);
    if (display_ != nullptr)
        XCloseDisplay(dpy(display_));
    if (!textFile_.empty()) {
        std::remove(textFile_.c_str());
        rmdir(textFile_.substr(0, textFile_.rfind('/')).c_str());
    }
}

std::string TypingDesk::waitForText(const std::string& expected,
                                    std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string last;
    while (std::chrono::steady_clock::now() < deadline) {
        last = readFile(textFile_).value_or("");
        if (last == expected)
            break;
        std::this_thread::sleep_for(20ms);
    }
    return last;
}

std::string TypingDesk::text() const {
    return readFile(textFile_).value_or("");
}

std::string TypingDesk::shownAfter(const std::string& shown, const std::string& typed) const {
    if (receiverKind_ == Receiver::qtTextEdit) {
        return textAfterTyping(shown, typed);
    }
    std::string out = shown;
    for (const char c : typed) {
        out.push_back(c == '\n' ? '\r' : c);
    }
    return out;
}

bool TypingDesk::typeWhileWatching(quillmar::input::KeyboardPoster& poster,
                                   const std::string& text) const {
    const auto strokes = strokesFor(text);
    if (strokes.size() != text.size()) {
        return false;  // a character without a key: nothing to watch for
    }
    const std::string before = readFile(textFile_).value_or("");
    bool shown = true;  // once a key went astray the rest is typed without waiting
    const bool posted = typeRun(poster, strokes, [&](std::size_t typed) {
        if (shown) {
            const std::string expected = shownAfter(before, text.substr(0, typed));
            shown = waitForText(expected) == expected;
        }
    });
    return posted && shown;
}

std::pair<int, int> TypingDesk::receiverCentre() const {
    Display* d = dpy(display_);
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, receiverWindow_, &attributes);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(d, receiverWindow_, DefaultRootWindow(d), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);
    return {x, y};
}

std::vector<unsigned long> TypingDesk::keymap() const {
    Display* d = dpy(display_);
    int min = 0, max = 0, perKeycode = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &perKeycode);
    std::vector<unsigned long> out(syms, syms + (max - min + 1) * perKeycode);
    XFree(syms);
    return out;
}

bool TypingDesk::lockGroup(unsigned group) {
    Display* d = dpy(display_);
    if (!XkbLockGroup(d, XkbUseCoreKbd, group))
        return false;
    XSync(d, False);
    // The receiver gets the state change before any key pressed after it: no pause needed.
    XkbStateRec state{};
    return XkbGetState(d, XkbUseCoreKbd, &state) == Success && state.group == group;
}

bool TypingDesk::fillSpareKeycodesBut(int keep) {
    Display* d = dpy(display_);
    int min = 0, max = 0, perKeycode = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &perKeycode);
    for (int keycode = min; keycode <= max; ++keycode) {
        bool spare = true;
        for (int i = 0; i < perKeycode; ++i)
            spare = spare && syms[(keycode - min) * perKeycode + i] == NoSymbol;
        if (!spare)
            continue;
        if (keep > 0) {
            --keep;
            continue;
        }
        KeySym filler[2] = {XK_F35, XK_F35};
        XChangeKeyboardMapping(d, keycode, 2, filler, 1);
    }
    XFree(syms);
    XSync(d, False);
    return keep == 0;
}

}  // namespace qv_test
