/*
 * Sets up and drives end-to-end typing against a private X server. `TypingDesk::start` starts the
 * server, sets the layout with setxkbmap, spawns a receiver client that writes what it gets to a
 * temporary text file, and waits until that client's window exists and holds the input focus. A
 * test converts text into US key strokes with `strokesFor` and posts them through a
 * `KeyboardPoster` at a fixed 70 ms cadence with `typeRun`. It then polls the file with
 * `waitForText` and compares the result against `shownAfter`. Further members read and change the
 * server's keymap over the connection opened in `start`: dropping letters, filling spare keycodes,
 * locking a group and counting map notifications.
 */
#include "typing_harness.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// Turns the stored connection back into an Xlib `Display`.
Display* dpy(void* display) {
    return static_cast<Display*>(display);
}

// Control characters map to their keysyms. Any other byte passes through `unsigned char`, so bytes
// above 0x7f give their Latin-1 value instead of a negative number.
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

// Returns true only if the spawn worked, the wait succeeded and the process exited normally with
// status 0. A signal or a failed spawn gives false.
bool runToEnd(const std::vector<std::string>& argv, const std::string& display) {
    const pid_t pid = spawnProcess(argv, {"DISPLAY=" + display});
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Returns nullopt when the file cannot be opened. This lets `start` tell a receiver that has not
// yet created its file apart from one whose file is empty.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Depth-first search from `window`. The window itself is checked first, then each child's subtree
// in turn. Returns the first window whose name equals `title`, or None if there is none.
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

// For each character, finds the lowest code in 0..51 that gives it, trying the plain level before
// Shift at each code. For example, 'A' is not plain on code 0 but is there with Shift, giving {0,
// true}. A character with no such stroke is dropped, so `type` compares the sizes afterwards.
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

// The poster gets the whole run before any key, then each stroke goes down, waits 20 ms, goes up
// and waits 50 ms. `post` is evaluated before `&& posted`, so every event is still posted after
// one fails. `endRun` is always reached.
bool typeRun(quillmar::input::KeyboardPoster& poster, const std::vector<KeyStroke>& strokes,
             const std::function<void(std::chrono::milliseconds)>& sleep) {
    const auto wait = [&](std::chrono::milliseconds duration) {
        if (sleep)
            sleep(duration);
        else
            std::this_thread::sleep_for(duration);
    };
    bool posted = true;
    poster.beginRun(strokes);
    for (const KeyStroke& stroke : strokes) {
        posted = poster.post(stroke, true) && posted;
        wait(20ms);
        posted = poster.post(stroke, false) && posted;
        wait(50ms);
    }
    poster.endRun();
    return posted;
}

// A backspace drops the last character, or does nothing on empty text. For example, "ab" typed
// with "c\b\bd" gives "ad".
std::string textAfterTyping(std::string shown, const std::string& typed) {
    for (const char c : typed) {
        if (c != '\b')
            shown.push_back(c);
        else if (!shown.empty())
            shown.pop_back();
    }
    return shown;
}

// The fallback covers a value outside the enumerators.
const char* TypingDesk::nameOf(Receiver receiver) {
    switch (receiver) {
        case Receiver::qtTextEdit:
            return "QtTextEdit";
        case Receiver::xterm:
            return "Xterm";
        case Receiver::xlib:
            return "XlibReadingAtOnce";
        case Receiver::xlibReadingLate:
            return "XlibReadingEvery400ms";
    }
    return "?";
}

std::unique_ptr<TypingDesk> TypingDesk::start(const std::string& layout, std::string* error,
                                              Receiver receiver) {
    // Each failure sets `*error` (`XServer::start` sets it itself) and returns nullptr. The
    // half-built desk is then destroyed, and its destructor undoes whatever was already made.
    std::unique_ptr<TypingDesk> desk(new TypingDesk);
    desk->server_ = XServer::start(XServer::Options{}, error);
    if (!desk->server_)
        return nullptr;
    const std::string display = desk->server_->display();
    // The layout string is split on whitespace, so a layout followed by a variant reaches
    // setxkbmap as separate arguments.
    std::vector<std::string> setxkbmap{"setxkbmap", "-display", display};
    std::istringstream words(layout);
    for (std::string word; words >> word;)
        setxkbmap.push_back(word);
    if (!runToEnd(setxkbmap, display)) {
        *error = "setxkbmap " + layout + " failed";
        return nullptr;
    }
    desk->display_ = XOpenDisplay(display.c_str());
    // `mkdtemp` fills in the X's of `pattern` in place, and the text file lives in that folder.
    char pattern[] = "/tmp/qv-typing-XXXXXX";
    if (desk->display_ == nullptr || mkdtemp(pattern) == nullptr) {
        *error = "no display connection or temporary folder";
        return nullptr;
    }
    desk->textFile_ = std::string(pattern) + "/text";
    desk->receiverKind_ = receiver;
    switch (receiver) {
        case Receiver::qtTextEdit:
            // Under ThreadSanitizer the receiver reports nothing: what it would find are Qt's
            // own threads, not ours.
            desk->receiver_ = spawnProcess(
                {QV_TEXT_RECEIVER, desk->textFile_},
                {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "TSAN_OPTIONS=report_bugs=0"});
            break;
        case Receiver::xterm:
            // In raw mode without echo, `cat` gets each byte as typed, and Return arrives as '\r'.
            // This is why `shownAfter` maps '\n' to '\r' for receivers other than Qt.
            desk->receiver_ = spawnProcess({"xterm", "-title", "receiver", "-e", "sh", "-c",
                                            "stty raw -echo; exec cat > '" + desk->textFile_ + "'"},
                                           {"DISPLAY=" + display});
            break;
        case Receiver::xlib:
        case Receiver::xlibReadingLate: {
            // An interval of 0 ms makes the reader read at once. Otherwise it reads every
            // `kLateReadInterval`, passed as a number of milliseconds.
            const auto interval = receiver == Receiver::xlib ? 0ms : kLateReadInterval;
            desk->receiver_ =
                spawnProcess({QV_KEY_READER, desk->textFile_, std::to_string(interval.count())},
                             {"DISPLAY=" + display});
            break;
        }
    }
    // Polls every 50 ms for up to 20 s. A receiver counts as ready only once a window titled
    // "receiver" exists and its text file can be opened.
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
    // Polls until the server reports the receiver window as the focus.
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

// Each step checks that its part exists, so a desk left half-built by `start` is torn down safely.
// The folder path is the text file's path cut at its last '/'.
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

// Returns the last content read. That equals `expected` on success, and otherwise shows what was
// there at the deadline. A missing file reads as "".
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

// Only the Qt text edit applies backspaces. The other receivers record bytes as they come, so '\b'
// stays and '\n' becomes '\r'.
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

bool TypingDesk::type(quillmar::input::KeyboardPoster& poster, const std::string& text) {
    const auto strokes = strokesFor(text);
    // False if any post failed or if any character had no US stroke.
    return typeRun(poster, strokes) && strokes.size() == text.size();
}

// The centre of the receiver window, translated into root-window coordinates.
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

// All keysyms, keycode by keycode, in ascending keycode order, flattened so that two snapshots of
// the keymap compare directly.
std::vector<unsigned long> TypingDesk::keymap() const {
    std::vector<unsigned long> out;
    for (const auto& [keycode, keysyms] : keysymsByKeycode())
        out.insert(out.end(), keysyms.begin(), keysyms.end());
    return out;
}

std::map<int, std::vector<unsigned long>> TypingDesk::keysymsByKeycode() const {
    Display* d = dpy(display_);
    int min = 0, max = 0, perKeycode = 0;
    XDisplayKeycodes(d, &min, &max);
    // Returns (max - min + 1) * perKeycode keysyms. The row for keycode k starts at (k - min) *
    // perKeycode.
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &perKeycode);
    std::map<int, std::vector<unsigned long>> out;
    for (int keycode = min; keycode <= max; ++keycode) {
        const KeySym* first = syms + (keycode - min) * perKeycode;
        out[keycode].assign(first, first + perKeycode);
    }
    XFree(syms);
    return out;
}

int TypingDesk::keymapChanges() {
    Display* d = dpy(display_);
    // The first call queries XKB and selects map notifications, and returns -1 if XKB is missing.
    // Notifications sent before that selection are never counted.
    if (xkbEventBase_ < 0) {
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(d, &opcode, &xkbEventBase_, &error, &major, &minor))
            return -1;
        XkbSelectEvents(d, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    }
    XSync(d, False);  // every notification sent so far is queued
    // Each change is told for every keyboard device; the master keyboard has the lowest id.
    std::map<unsigned, int> changes;
    // Drains every pending event. Each call therefore counts only the changes since the previous
    // call, and the return value is 0 when there are none.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        const auto* xkb = reinterpret_cast<const XkbEvent*>(&event);
        if (event.type == xkbEventBase_ && xkb->any.xkb_type == XkbMapNotify)
            ++changes[xkb->any.device];
    }
    return changes.empty() ? 0 : changes.begin()->second;
}

bool TypingDesk::lockGroup(unsigned group) {
    Display* d = dpy(display_);
    if (!XkbLockGroup(d, XkbUseCoreKbd, group))
        return false;
    XSync(d, False);
    // The receiver gets the state change before any key pressed after it: no pause needed.
    XkbStateRec state{};
    // True only if the server reports the requested group as locked afterwards.
    return XkbGetState(d, XkbUseCoreKbd, &state) == Success && state.group == group;
}

// Clears both levels of every keycode that has one of the letters, in lower or upper case, on any
// level. Returns true only if every letter was found on some keycode. `std::erase` removes all
// copies of a letter, including repeats.
bool TypingDesk::removeLetters(const std::string& letters) {
    std::string missing = letters;
    for (const auto& [keycode, keysyms] : keysymsByKeycode()) {
        bool types = false;
        for (const char letter : letters) {
            for (const unsigned long sym : keysyms) {
                if (sym == static_cast<unsigned char>(letter) ||
                    sym == static_cast<unsigned char>(std::toupper(letter))) {
                    types = true;
                    std::erase(missing, letter);
                }
            }
        }
        if (types)
            bindBoth(keycode, NoSymbol);
    }
    XSync(dpy(display_), False);
    return missing.empty();
}

// A keycode with no keysym on any level is spare. The first `keep` of these, in ascending keycode
// order, stay free, and the rest get F35 so they are no longer spare. For example, with five
// spares and `keep` 2, three keycodes are bound. Returns false if there were fewer than `keep`
// spares.
bool TypingDesk::fillSpareKeycodesBut(int keep) {
    for (const auto& [keycode, keysyms] : keysymsByKeycode()) {
        if (std::any_of(keysyms.begin(), keysyms.end(), [](unsigned long sym) { return sym; }))
            continue;
        if (keep > 0)
            --keep;
        else
            bindBoth(keycode, XK_F35);
    }
    XSync(dpy(display_), False);
    return keep == 0;
}

// Puts `keysym` on both the plain and the Shift level of a single keycode.
void TypingDesk::bindBoth(int keycode, unsigned long keysym) {
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(dpy(display_), keycode, 2, both, 1);
}

}  // namespace qv_test
