#pragma once
// Keyboard events through XTEST on a connection of its own. Each run is planned against the
// live keymap at its start; a character the layout lacks goes onto a spare keycode, bound at
// the key-down that needs it. Clients translate a key with the keymap they hold when they read
// it, and a busy client reads late: so a spare is rebound, and unbound after the run, only
// once its last key has been up for kSpareBindingHold. The unbinding after a run comes on a
// queue of the poster's own (or at the next run's start); destroying the poster unbinds at once.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/dispatcher.hpp"
#include "input_backends.hpp"
#include "key_plan.hpp"
#include "x11_display.hpp"

namespace quillmar::x11 {

class XTestKeyboardPoster final : public input::KeyboardPoster {
  public:
    // Blocks the calling thread for the given time.
    using Sleep = std::function<void(dispatch::Duration)>;

    // Nullptr without a display (empty name: $DISPLAY) or without XTEST on it. Times and the
    // unbinding after runs go through `dispatcher`, which must outlive the poster; a key-down
    // that waits for its spare blocks in `sleep` (null: std::this_thread::sleep_for).
    static std::unique_ptr<XTestKeyboardPoster> open(const std::string& displayName,
                                                     dispatch::Dispatcher& dispatcher,
                                                     Sleep sleep = {});
    // Releases a key still down and unbinds every spare at once.
    ~XTestKeyboardPoster() override;
    XTestKeyboardPoster(const XTestKeyboardPoster&) = delete;
    XTestKeyboardPoster& operator=(const XTestKeyboardPoster&) = delete;

    void beginRun(std::span<const input::KeyStroke> strokes) override;
    // A key-down whose spare must change binding waits until that is allowed.
    bool post(const input::KeyStroke& stroke, bool keyDown) override;
    void endRun() override;
    // Releases a key still down and unbinds every spare at once; nothing is posted afterwards.
    void close() override;

  private:
    // What the delayed unbinding shares with the poster, under one mutex.
    struct Shared;
    struct Pressed {
        std::size_t stroke = 0;
        PlannedKey key;
        bool spare = false;
    };

    XTestKeyboardPoster(std::shared_ptr<Shared> shared, Sleep sleep);
    // The key for stroke `index`, its spare bound when needed (`lock` is let go while it waits
    // for that); nothing when there is none.
    std::optional<Pressed> keyFor(std::size_t index, std::unique_lock<std::mutex>& lock);
    void releasePressed();
    void closeLocked();

    std::shared_ptr<Shared> shared_;
    Sleep sleep_;
    // The current run, touched only by the typing calls.
    std::vector<input::KeyStroke> strokes_;
    TypingPlan plan_;
    Keycode shiftKeycode_ = 0;
    std::size_t nextStroke_ = 0;
    std::optional<Pressed> pressed_;
};

}  // namespace quillmar::x11
