#pragma once
// Keyboard events through XTEST on a connection of its own. Each run is planned against the
// live keymap at its start; characters the layout lacks are bound to spare keycodes for the
// run and unbound when it ends (never sooner: clients re-read the keymap after the events).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input_backends.hpp"
#include "key_plan.hpp"
#include "x11_display.hpp"

namespace quillmar::x11 {

class XTestKeyboardPoster final : public input::KeyboardPoster {
  public:
    // Nullptr without a display (empty name: $DISPLAY) or without XTEST on it.
    static std::unique_ptr<XTestKeyboardPoster> open(const std::string& displayName);
    // Unbinds what a run left bound.
    ~XTestKeyboardPoster() override;
    XTestKeyboardPoster(const XTestKeyboardPoster&) = delete;
    XTestKeyboardPoster& operator=(const XTestKeyboardPoster&) = delete;

    void beginRun(std::span<const input::KeyStroke> strokes) override;
    bool post(const input::KeyStroke& stroke, bool keyDown) override;
    void endRun() override;

  private:
    explicit XTestKeyboardPoster(DisplayHandle display);
    void bind(const PlanSegment& segment);
    void restore();
    void fakeKey(Keycode keycode, bool down);

    DisplayHandle display_;
    std::vector<input::KeyStroke> strokes_;
    TypingPlan plan_;
    Keycode shiftKeycode_ = 0;
    std::size_t nextStroke_ = 0;
    std::size_t segment_ = 0;
    std::optional<std::size_t> pressed_;  // the stroke whose key is down
};

}  // namespace quillmar::x11
