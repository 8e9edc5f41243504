#include "xtest_keyboard_poster.hpp"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "spare_keycodes.hpp"
#include "xkb_keymap.hpp"

namespace quillmar::x11 {

struct XTestKeyboardPoster::Shared : std::enable_shared_from_this<Shared> {
    Shared(DisplayHandle display, dispatch::Dispatcher& dispatcher)
        : display(std::move(display)),
          dispatcher(dispatcher),
          queue(dispatcher.makeQueue("x11.spareKeycodes")) {}

    // Gives the spare `keysym` on both levels, or nothing.
    void bind(Keycode keycode, std::optional<Keysym> keysym) {
        KeySym both[2] = {keysym.value_or(NoSymbol), keysym.value_or(NoSymbol)};
        XChangeKeyboardMapping(display.get(), keycode, 2, both, 1);
        XSync(display.get(), False);
        spares.bound(keycode, keysym);
    }

    // Unbinds the spares whose time has come, but those the current run types, and schedules
    // this again for the next one.
    void releaseDue() {
        if (closed)
            return;
        for (const Keycode keycode : spares.releasable(dispatcher.now(), runKeysyms))
            bind(keycode, std::nullopt);
        if (pendingRelease)
            pendingRelease->cancel();
        pendingRelease.reset();
        const std::optional<SpareTime> next = spares.nextRelease(runKeysyms);
        if (!next)
            return;
        pendingRelease = dispatch::DispatchWorkItem::make([weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                std::lock_guard lock(self->mutex);
                self->releaseDue();
            }
        });
        dispatcher.asyncAt(queue, *next, pendingRelease);
    }

    std::mutex mutex;  // guards everything below, the connection too
    const DisplayHandle display;
    dispatch::Dispatcher& dispatcher;
    const std::shared_ptr<dispatch::DispatchQueue> queue;
    SpareKeycodes spares;
    std::vector<Keysym> runKeysyms;  // what the current run types on spares
    std::shared_ptr<dispatch::DispatchWorkItem> pendingRelease;
    bool closed = false;  // the poster is gone: spares are no longer ours
};

std::unique_ptr<XTestKeyboardPoster> XTestKeyboardPoster::open(const std::string& displayName,
                                                               dispatch::Dispatcher& dispatcher,
                                                               Sleep sleep) {
    DisplayHandle display = openDisplay(displayName);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor))
        return nullptr;
    if (!sleep)
        sleep = [](dispatch::Duration duration) { std::this_thread::sleep_for(duration); };
    return std::unique_ptr<XTestKeyboardPoster>(new XTestKeyboardPoster(
        std::make_shared<Shared>(std::move(display), dispatcher), std::move(sleep)));
}

XTestKeyboardPoster::XTestKeyboardPoster(std::shared_ptr<Shared> shared, Sleep sleep)
    : shared_(std::move(shared)), sleep_(std::move(sleep)) {}

XTestKeyboardPoster::~XTestKeyboardPoster() {
    std::lock_guard lock(shared_->mutex);
    closeLocked();
}

void XTestKeyboardPoster::close() {
    std::lock_guard lock(shared_->mutex);
    closeLocked();
}

void XTestKeyboardPoster::closeLocked() {
    releasePressed();
    shared_->closed = true;
    if (shared_->pendingRelease)
        shared_->pendingRelease->cancel();
    shared_->pendingRelease.reset();
    for (const Keycode keycode : shared_->spares.boundSpares())
        shared_->bind(keycode, std::nullopt);
}

void XTestKeyboardPoster::beginRun(std::span<const input::KeyStroke> strokes) {
    std::lock_guard lock(shared_->mutex);
    strokes_.assign(strokes.begin(), strokes.end());
    plan_ = {};
    nextStroke_ = 0;
    pressed_.reset();
    shared_->runKeysyms.clear();
    if (shared_->closed)
        return;  // every post of this run fails
    const std::optional<LiveKeymap> live = readLiveKeymap(shared_->display.get());
    if (!live)
        return;  // every post of this run fails: no keymap, no keycode
    shiftKeycode_ = live->shiftKeycode;
    KeymapDescription keymap = live->description;
    shared_->spares.adopt(keymap);
    std::vector<std::optional<Keysym>> keysyms;
    keysyms.reserve(strokes_.size());
    // Not vector<bool>: the planner takes a span.
    const auto shifts = std::make_unique<bool[]>(strokes_.size());
    for (std::size_t i = 0; i < strokes_.size(); ++i) {
        keysyms.push_back(usKeysymFor(strokes_[i]));
        shifts[i] = strokes_[i].shift;
    }
    plan_ = planTyping(keysyms, keymap, std::span(shifts.get(), strokes_.size()));
    shared_->runKeysyms = plan_.spareKeysyms;
    shared_->releaseDue();  // spares left by an earlier run that this one does not type
}

bool XTestKeyboardPoster::post(const input::KeyStroke& stroke, bool keyDown) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->closed)
        return false;
    if (!keyDown) {
        if (!pressed_ || strokes_[pressed_->stroke] != stroke)
            return false;
        releasePressed();
        return true;
    }
    const auto begin = strokes_.begin() + static_cast<std::ptrdiff_t>(nextStroke_);
    const auto found = std::find(begin, strokes_.end(), stroke);
    if (found == strokes_.end() || pressed_)
        return false;
    const auto index = static_cast<std::size_t>(found - strokes_.begin());
    nextStroke_ = index + 1;
    if (index >= plan_.keys.size())
        return false;
    const std::optional<Pressed> key = keyFor(index, lock);
    if (!key)
        return false;
    Display* display = shared_->display.get();
    if (key->key.shift)
        XTestFakeKeyEvent(display, shiftKeycode_, True, CurrentTime);
    XTestFakeKeyEvent(display, key->key.keycode, True, CurrentTime);
    XSync(display, False);
    pressed_ = key;
    return true;
}

void XTestKeyboardPoster::endRun() {
    std::lock_guard lock(shared_->mutex);
    releasePressed();
    strokes_.clear();
    plan_ = {};
    shared_->runKeysyms.clear();
    shared_->releaseDue();
}

std::optional<XTestKeyboardPoster::Pressed> XTestKeyboardPoster::keyFor(
    std::size_t index, std::unique_lock<std::mutex>& lock) {
    if (plan_.keys[index])
        return Pressed{index, *plan_.keys[index], false};
    if (!plan_.onSpare[index])
        return std::nullopt;
    const Keysym keysym = *plan_.onSpare[index];
    for (;;) {
        if (shared_->closed)
            return std::nullopt;  // closed while this key waited
        const std::optional<SpareKeycodes::Choice> choice = shared_->spares.choose(keysym);
        if (!choice)
            return std::nullopt;
        if (choice->rebind) {
            const dispatch::MonotonicTime now = shared_->dispatcher.now();
            if (now < choice->notBefore) {
                // Let the delayed unbinding run meanwhile; the choice is made again after.
                lock.unlock();
                sleep_(choice->notBefore - now);
                lock.lock();
                continue;
            }
            shared_->bind(choice->keycode, keysym);
        }
        shared_->spares.pressed(choice->keycode);
        return Pressed{index, PlannedKey{choice->keycode, false}, true};
    }
}

void XTestKeyboardPoster::releasePressed() {
    if (!pressed_)
        return;
    Display* display = shared_->display.get();
    XTestFakeKeyEvent(display, pressed_->key.keycode, False, CurrentTime);
    if (pressed_->key.shift)
        XTestFakeKeyEvent(display, shiftKeycode_, False, CurrentTime);
    XSync(display, False);
    if (pressed_->spare)
        shared_->spares.released(pressed_->key.keycode, shared_->dispatcher.now());
    pressed_.reset();
}

}  // namespace quillmar::x11
