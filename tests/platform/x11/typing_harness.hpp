#pragma once
// A private X server with a keyboard layout and a receiving application, for the typing tests
// and benchmarks: strokes for a text, a typing loop with the input services' waits, the
// receiver's text and the server's keymap.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input_backends.hpp"
#include "support/x_server.hpp"

namespace qv_test {

// The ANSI strokes of the US layout for `text` (printable ASCII, tab, line feed, backspace).
std::vector<quillmar::input::KeyStroke> strokesFor(const std::string& text);

// Types a run as the input services do: beginRun, then per stroke down, 20 ms, up, 50 ms, then
// endRun. False when a post failed. `afterKey`, when given, runs after each key's pause with the
// number of strokes typed so far.
bool typeRun(quillmar::input::KeyboardPoster& poster,
             const std::vector<quillmar::input::KeyStroke>& strokes,
             const std::function<void(std::size_t typed)>& afterKey = {});

// What `text` leaves in a text edit (a backspace removes the character before it).
std::string textAfterTyping(std::string shown, const std::string& typed);

class TypingDesk {
  public:
    // A Qt text edit, or xterm with its terminal in raw mode writing what it reads (a line
    // break arrives there as a carriage return).
    enum class Receiver { qtTextEdit, xterm };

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
    // Types `text` (printable ASCII, tab, line feed, backspace) with typeRun, waiting after each
    // key until the receiver shows it. The poster rebinds spare keycodes before a later key, and
    // a receiver that reads an earlier key only after that reads it with the new binding: on a
    // busy machine the input services' pause is not always enough. False when a post failed or
    // a key did not show.
    bool typeWhileWatching(quillmar::input::KeyboardPoster& poster, const std::string& text) const;
    // Every keysym of every keycode, as the core protocol reports them.
    std::vector<unsigned long> keymap() const;
    // Locks the keyboard into XKB group `group` (0 = the first layout) and waits for the state.
    bool lockGroup(unsigned group);
    // Binds all spare keycodes but `keep` to a keysym no text uses; false on failure.
    bool fillSpareKeycodesBut(int keep);

  private:
    TypingDesk() = default;

    std::unique_ptr<XServer> server_;
    void* display_ = nullptr;
    Receiver receiverKind_ = Receiver::qtTextEdit;
    pid_t receiver_ = -1;
    unsigned long receiverWindow_ = 0;
    std::string textFile_;
};

}  // namespace qv_test
