/*
 * Every event passed to the static callback is appended to one process-wide State, guarded by its
 * mutex, and every change wakes waiters through its single condition variable. Queries and waits
 * read that same vector under the lock. To stall the client, a test calls stall_on, then
 * wait_until_stalled until the calling thread is parked inside callback, then release to let it
 * return.
 */
#include "support/event_recorder.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace qv_test {

struct EventRecorder::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> events;
    bool answer = true;
    std::optional<std::string> stall_text;
    bool stalled = false;
};

EventRecorder::State& EventRecorder::state() const {
    // Immortal: the core may call back from its threads while the process exits.
    static auto* shared = new State;
    return *shared;
}

EventRecorder& EventRecorder::instance() {
    static auto* recorder = new EventRecorder;
    return *recorder;
}

bool EventRecorder::callback(const char* text) {
    State& s = instance().state();
    std::unique_lock lock(s.mutex);
    s.events.emplace_back(text);
    // The answer is read before any stall, so a set_answer made while this caller is held does not
    // change what it returns.
    const bool answer = s.answer;
    // The stall text is cleared on its first match, so a later equal event passes straight
    // through.
    if (s.stall_text && *s.stall_text == s.events.back()) {
        s.stall_text.reset();
        s.stalled = true;
        s.changed.notify_all();
        // The wait releases the mutex, so the other methods keep working while the caller is held.
        s.changed.wait(lock, [&] { return !s.stalled; });
    }
    // Notifying after each event lets wait_until and wait_for_count re-check their conditions.
    s.changed.notify_all();
    return answer;
}

std::vector<std::string> EventRecorder::events() const {
    std::lock_guard lock(state().mutex);
    return state().events;
}

std::size_t EventRecorder::size() const {
    std::lock_guard lock(state().mutex);
    return state().events.size();
}

bool EventRecorder::wait_until(
    const std::function<bool(const std::vector<std::string>&)>& condition,
    std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state().mutex);
    return state().changed.wait_for(lock, timeout, [&] { return condition(state().events); });
}

namespace {

int count_in(const std::vector<std::string>& events, std::size_t from, const std::string& text) {
    // A start past the end counts nothing: with 3 events and from = 5 this returns 0 instead of
    // building an iterator beyond end().
    if (from >= events.size()) {
        return 0;
    }
    return static_cast<int>(
        std::count(events.begin() + static_cast<std::ptrdiff_t>(from), events.end(), text));
}

}  // namespace

int EventRecorder::count_from(std::size_t from, const std::string& text) const {
    std::lock_guard lock(state().mutex);
    return count_in(state().events, from, text);
}

bool EventRecorder::wait_for_count(std::size_t from, const std::string& text, int count,
                                   std::chrono::milliseconds timeout) const {
    return wait_until([&](const auto& events) { return count_in(events, from, text) >= count; },
                      timeout);
}

void EventRecorder::set_answer(bool answer) {
    std::lock_guard lock(state().mutex);
    state().answer = answer;
}

void EventRecorder::stall_on(std::string text) {
    std::lock_guard lock(state().mutex);
    state().stall_text = std::move(text);
}

bool EventRecorder::wait_until_stalled(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state().mutex);
    return state().changed.wait_for(lock, timeout, [&] { return state().stalled; });
}

void EventRecorder::release() {
    {
        std::lock_guard lock(state().mutex);
        // Cleared under the lock and notified after it; with nothing stalled, waiters just wake
        // and re-check.
        state().stalled = false;
    }
    state().changed.notify_all();
}

}  // namespace qv_test
