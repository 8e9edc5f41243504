#include "xtest_keyboard_poster.hpp"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <memory>

#include "xkb_keymap.hpp"

namespace quillmar::x11 {

std::unique_ptr<XTestKeyboardPoster> XTestKeyboardPoster::open(const std::string& displayName) {
    DisplayHandle display = openDisplay(displayName);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor))
        return nullptr;
    return std::unique_ptr<XTestKeyboardPoster>(new XTestKeyboardPoster(std::move(display)));
}

XTestKeyboardPoster::XTestKeyboardPoster(DisplayHandle display) : display_(std::move(display)) {}

XTestKeyboardPoster::~XTestKeyboardPoster() {
    if (pressed_)
        post(strokes_[*pressed_], false);
    restore();
}

void XTestKeyboardPoster::beginRun(std::span<const input::KeyStroke> strokes) {
    restore();
    strokes_.assign(strokes.begin(), strokes.end());
    plan_ = {};
    nextStroke_ = 0;
    segment_ = 0;
    pressed_.reset();
    const std::optional<LiveKeymap> live = readLiveKeymap(display_.get());
    if (!live)
        return;  // every post of this run fails: no keymap, no keycode
    shiftKeycode_ = live->shiftKeycode;
    std::vector<std::optional<Keysym>> keysyms;
    keysyms.reserve(strokes_.size());
    // Not vector<bool>: the planner takes a span.
    const auto shifts = std::make_unique<bool[]>(strokes_.size());
    for (std::size_t i = 0; i < strokes_.size(); ++i) {
        keysyms.push_back(usKeysymFor(strokes_[i]));
        shifts[i] = strokes_[i].shift;
    }
    plan_ = planTyping(keysyms, live->description, std::span(shifts.get(), strokes_.size()));
    if (!plan_.segments.empty())
        bind(plan_.segments.front());
}

bool XTestKeyboardPoster::post(const input::KeyStroke& stroke, bool keyDown) {
    if (!keyDown) {
        if (!pressed_ || strokes_[*pressed_] != stroke)
            return false;
        const PlannedKey key = *plan_.keys[*pressed_];
        pressed_.reset();
        fakeKey(key.keycode, false);
        if (key.shift)
            fakeKey(shiftKeycode_, false);
        return true;
    }
    const auto begin = strokes_.begin() + static_cast<std::ptrdiff_t>(nextStroke_);
    const auto found = std::find(begin, strokes_.end(), stroke);
    if (found == strokes_.end() || pressed_)
        return false;
    const auto index = static_cast<std::size_t>(found - strokes_.begin());
    nextStroke_ = index + 1;
    if (index >= plan_.keys.size() || !plan_.keys[index])
        return false;
    // The caller's pause after the previous key-up has passed: clients have typed it.
    while (segment_ + 1 < plan_.segments.size() && plan_.segments[segment_ + 1].firstKey <= index)
        bind(plan_.segments[++segment_]);
    const PlannedKey key = *plan_.keys[index];
    if (key.shift)
        fakeKey(shiftKeycode_, true);
    fakeKey(key.keycode, true);
    pressed_ = index;
    return true;
}

void XTestKeyboardPoster::endRun() {
    if (pressed_)
        post(strokes_[*pressed_], false);
    restore();
    strokes_.clear();
    plan_ = {};
}

void XTestKeyboardPoster::bind(const PlanSegment& segment) {
    for (const SpareBinding& binding : segment.bindings) {
        KeySym both[2] = {binding.keysym, binding.keysym};
        XChangeKeyboardMapping(display_.get(), binding.keycode, 2, both, 1);
    }
    XSync(display_.get(), False);
}

void XTestKeyboardPoster::restore() {
    if (plan_.restore.empty())
        return;
    for (const Keycode keycode : plan_.restore) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display_.get(), keycode, 2, none, 1);
    }
    plan_.restore.clear();
    XSync(display_.get(), False);
}

void XTestKeyboardPoster::fakeKey(Keycode keycode, bool down) {
    XTestFakeKeyEvent(display_.get(), keycode, down ? True : False, CurrentTime);
    XSync(display_.get(), False);
}

}  // namespace quillmar::x11
