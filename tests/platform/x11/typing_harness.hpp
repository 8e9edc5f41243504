#pragma once
// A private X server with a keyboard layout and a receiving application, for the typing tests
// and benchmarks: strokes for a text, a typing loop with the input services' waits, the
// receiver's text and the server's keymap.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "input_backends.hpp"
#include "support/x_server.hpp"

namespace qv_test {

// The ANSI strokes of the US layout for `text` (printable ASCII, tab, line feed, backspace).
std::vector<quillmar::input::KeyStroke> strokesFor(const std::string& text);

// Types a run as the input services do: beginRun, then per stroke down, 20 ms, up, 50 ms, then
// endRun. False when a post failed. The waits go through `sleep` when given (a virtual clock).
bool typeRun(quillmar::input::KeyboardPoster& poster,
             const std::vector<quillmar::input::KeyStroke>& strokes,
             const std::function<void(std::chrono::milliseconds)>& sleep = {});

// What `text` leaves in a text edit (a backspace removes the character before it).
std::string textAfterTyping(std::string shown, const std::string& typed);

class TypingDesk {
  public:
    // A Qt text edit; xterm with its terminal in raw mode writing what it reads (a line break
    // arrives there as a carriage return); a plain Xlib window translating each key with
    // XLookupString (line breaks as in xterm), reading its events at once or, as a busy client
    // does, only every kLateReadInterval.
    enum class Receiver { qtTextEdit, xterm, xlib, xlibReadingLate };
    static constexpr std::chrono::milliseconds kLateReadInterval{400};
    // "QtTextEdit", "Xterm", "XlibReadingAtOnce", "XlibReadingEvery400ms".
    static const char* nameOf(Receiver receiver);
    friend void PrintTo(Receiver receiver, std::ostream* out) { *out << nameOf(receiver); }

    // Xvfb with `layout` ("us", "de", "us dvorak": layout and variant, as setxkbmap takes them)
    // and a focused receiver; nullptr with `error` set when something does not start.
    static std::unique_ptr<TypingDesk> start(const std::string& layout, std::string* error,
                                             Receiver receiver = Receiver::qtTextEdit);
    ~TypingDesk();
    TypingDesk(const TypingDesk&) = delete;
    TypingDesk& operator=(const TypingDesk&) = delete;

    const std::string& display() const { return server_->display(); }
    // Starts jwm, which frames the receiver; false when it does not come up.
    bool startWindowManager() { return server_->startWindowManager(); }
    // The centre of the receiver's window on the root, where it is now.
    std::pair<int, int> receiverCentre() const;
    // Waits until the receiver's text is `expected` and returns what it last held.
    std::string waitForText(const std::string& expected,
                            std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // What the receiver shows now.
    std::string text() const;
    // What the receiver shows once `typed` has arrived after `shown`.
    std::string shownAfter(const std::string& shown, const std::string& typed) const;
    // Types `text` (printable ASCII, tab, line feed, backspace) with typeRun. False when a
    // character has no stroke or a post failed.
    static bool type(quillmar::input::KeyboardPoster& poster, const std::string& text);
    // Every keysym of every keycode, as the core protocol reports them.
    std::vector<unsigned long> keymap() const;
    // Every keycode's keysyms (0: none), by keycode.
    std::map<int, std::vector<unsigned long>> keysymsByKeycode() const;
    // How many times the keyboard mapping has changed since the last call; the first call
    // starts counting. -1 without XKB.
    int keymapChanges();
    // Locks the keyboard into XKB group `group` (0 = the first layout) and waits for the state.
    bool lockGroup(unsigned group);
    // Binds all spare keycodes but `keep` to a keysym no text uses; false on failure.
    bool fillSpareKeycodesBut(int keep);
    // Unbinds every keycode that types one of `letters` (either case): the layout lacks them
    // and their keycodes become spare. False when one of them was not on the layout.
    bool removeLetters(const std::string& letters);

  private:
    TypingDesk() = default;
    // Gives `keycode` the keysym on both levels (0: none), without waiting for the server.
    void bindBoth(int keycode, unsigned long keysym);

    std::unique_ptr<XServer> server_;
    void* display_ = nullptr;
    Receiver receiverKind_ = Receiver::qtTextEdit;
    pid_t receiver_ = -1;
    unsigned long receiverWindow_ = 0;
    std::string textFile_;
    int xkbEventBase_ = -1;  // until keymapChanges() selects XKB's notifications
};

}  // namespace qv_test
