// Typing through the XTEST poster on Xvfb with the input services' real waits (20 ms between
// a key's down and up, 50 ms after it; 0.5 s from the click to the run):
// - characters per second of a 200-character mixed text under us and de, as a share of the
//   cadence's 1/70 ms = 14.3/s (target at least 95%), and the share arriving (target 100%);
// - click to first key, from the X server's timestamps of the raw button press and the raw key
//   press, over 20 clicks (target: never under 500 ms, p50 at most 520 ms, p99 at most 560 ms),
//   and the time between key presses (about 70 ms) of a text whose missing letters sit on
//   spare keycodes without ever rebinding one;
// - the run time of "aqbjcxdzev" on a layout without q, j, x, z and v and with two spare
//   keycodes, and whether it arrives exactly in a window reading its events every 400 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/thread_dispatcher.hpp"
#include "platform/dispatch/drive_main_queue.hpp"
#include "platform/x11/typing_harness.hpp"
#include "xi2_click_monitor.hpp"
#include "xtest_keyboard_poster.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kCadencePerSecond = 1000.0 / 70.0;

// 200 characters: words, capitals, digits, punctuation, and characters de lacks or has dead.
std::string mixedText() {
    const std::string base =
        "Quick Brown fox 42 jumps over @lazy_dogs; {brace} [square] ^caret `grave` ~tilde "
        "\"quoted\" 'single' <angle> path\\to|pipe Tab\there 99% & $5 #tag! (why?) + = * / ";
    std::string text;
    while (text.size() < 200)
        text += base;
    text.resize(200);
    return text;
}

std::size_t commonPrefix(const std::string& a, const std::string& b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

void BM_CharactersPerSecond(benchmark::State& state, const char* layout) {
    quillmar::dispatch::ThreadDispatcher dispatcher;
    std::string error;
    const auto desk = qv_test::TypingDesk::start(layout, &error);
    const auto poster =
        desk ? quillmar::x11::XTestKeyboardPoster::open(desk->display(), dispatcher) : nullptr;
    if (!poster) {
        state.SkipWithError(("no typing desk: " + error).c_str());
        return;
    }
    const std::string text = mixedText();
    const auto strokes = qv_test::strokesFor(text);
    std::string typed;
    for (auto _ : state) {
        const std::string expected = typed + text;
        const auto start = Clock::now();
        qv_test::typeRun(*poster, strokes);
        const std::string shown = desk->waitForText(expected);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        const double perSecond = static_cast<double>(text.size()) / seconds;
        state.counters["chars_per_s"] = perSecond;
        state.counters["share_of_cadence"] = perSecond / kCadencePerSecond;
        state.counters["share_arriving"] =
            static_cast<double>(commonPrefix(shown, expected) - typed.size()) /
            static_cast<double>(text.size());
        typed = shown;
    }
}
BENCHMARK_CAPTURE(BM_CharactersPerSecond, us, "us")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_CharactersPerSecond, de, "de")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

// Server timestamps of raw button and key presses, read on a connection of their own.
class RawPressClock {
  public:
    explicit RawPressClock(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        int event = 0, error = 0, major = 2, minor = 2;
        XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error);
        XIQueryVersion(display_, &major, &minor);
        std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
        XISetMask(bits.data(), XI_RawButtonPress);
        XISetMask(bits.data(), XI_RawKeyPress);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
        XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
        XSync(display_, False);
    }
    ~RawPressClock() { XCloseDisplay(display_); }

    // The server time of the next raw press of that kind, skipping others.
    std::optional<Time> next(int rawType, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                XGenericEventCookie* cookie = &event.xcookie;
                if (cookie->type != GenericEvent || cookie->extension != opcode_ ||
                    !XGetEventData(display_, cookie))
                    continue;
                const int type = cookie->evtype;
                const Time time = static_cast<XIRawEvent*>(cookie->data)->time;
                XFreeEventData(display_, cookie);
                if (type == rawType)
                    return time;
            }
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

  private:
    Display* display_;
    int opcode_ = 0;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

// The click reaches the real monitor; its left mouse-down schedules the run 0.5 s later on a
// queue of its own, as the input services do. The layout lacks q and j and has two spare
// keycodes: the text needs spares but never a spare's rebinding, so the cadence must hold.
void BM_ClickToFirstKey(benchmark::State& state) {
    quillmar::dispatch::ThreadDispatcher dispatcher;
    std::string error;
    const auto desk = qv_test::TypingDesk::start("us", &error);
    std::shared_ptr<quillmar::input::KeyboardPoster> poster =
        desk && desk->removeLetters("qj") && desk->fillSpareKeycodesBut(2)
            ? quillmar::x11::XTestKeyboardPoster::open(desk->display(), dispatcher)
            : nullptr;
    if (!poster) {
        state.SkipWithError(("no typing desk: " + error).c_str());
        return;
    }
    const auto typingQueue = dispatcher.makeQueue("typing");
    const std::string text = "aqbjcqdj";
    const auto strokes = qv_test::strokesFor(text);
    quillmar::x11::Xi2ClickMonitor monitor(dispatcher, desk->display());
    monitor.start([&](quillmar::input::MouseEvent event) {
        if (event.type != quillmar::input::MouseEventType::leftMouseDown)
            return;
        dispatcher.asyncAfter(typingQueue, quillmar::dispatch::durationFromSeconds(0.5),
                              quillmar::dispatch::DispatchWorkItem::make(
                                  [&] { qv_test::typeRun(*poster, strokes); }));
    });
    RawPressClock clock(desk->display());
    Display* clicker = XOpenDisplay(desk->display().c_str());
    std::vector<double> delays;
    std::vector<double> intervals;
    std::string typed;
    for (auto _ : state) {
        XTestFakeMotionEvent(clicker, -1, 640, 400, CurrentTime);
        XTestFakeButtonEvent(clicker, 1, True, CurrentTime);
        XTestFakeButtonEvent(clicker, 1, False, CurrentTime);
        XSync(clicker, False);
        const auto pressed = clock.next(XI_RawButtonPress, 2s);
        std::optional<Time> keyed;
        qv_test::driveMainUntil(
            dispatcher,
            [&] {
                keyed = clock.next(XI_RawKeyPress, 1ms);
                return keyed.has_value();
            },
            3s);
        std::optional<Time> previous = keyed;
        for (std::size_t i = 1; i < text.size() && previous; ++i) {
            const auto next = clock.next(XI_RawKeyPress, 3s);
            if (next)
                intervals.push_back(static_cast<double>(*next - *previous));
            previous = next;
        }
        typed += text;
        desk->waitForText(typed);
        typingQueue->waitUntilDrained(2s);
        if (!pressed || !keyed || !previous) {
            state.SkipWithError("a press was not seen");
            break;
        }
        delays.push_back(static_cast<double>(*keyed - *pressed));
        state.SetIterationTime(delays.back() / 1000.0);
    }
    XCloseDisplay(clicker);
    if (!delays.empty()) {
        state.counters["min_ms"] = *std::min_element(delays.begin(), delays.end());
        state.counters["p50_ms"] = percentile(delays, 0.5);
        state.counters["p99_ms"] = percentile(delays, 0.99);
        state.counters["max_ms"] = *std::max_element(delays.begin(), delays.end());
        state.counters["arrived_exactly"] = desk->text() == typed;
    }
    if (!intervals.empty()) {
        double sum = 0;
        for (const double interval : intervals)
            sum += interval;
        state.counters["key_interval_mean_ms"] = sum / static_cast<double>(intervals.size());
        state.counters["key_interval_max_ms"] =
            *std::max_element(intervals.begin(), intervals.end());
    }
}
BENCHMARK(BM_ClickToFirstKey)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Five letters the layout lacks on two spare keycodes, into a window that reads its events only
// every 400 ms: the run waits where a spare must change binding, and every character arrives.
void BM_RebindingForASlowReader(benchmark::State& state) {
    quillmar::dispatch::ThreadDispatcher dispatcher;
    std::string error;
    const auto desk =
        qv_test::TypingDesk::start("us", &error, qv_test::TypingDesk::Receiver::xlibReadingLate);
    const auto poster = desk && desk->removeLetters("qjxzv") && desk->fillSpareKeycodesBut(2)
                            ? quillmar::x11::XTestKeyboardPoster::open(desk->display(), dispatcher)
                            : nullptr;
    if (!poster) {
        state.SkipWithError(("no typing desk: " + error).c_str());
        return;
    }
    const std::string text = "aqbjcxdzev";
    const auto strokes = qv_test::strokesFor(text);
    std::string typed;
    int exact = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        qv_test::typeRun(*poster, strokes);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const std::string expected = typed + text;
        const std::string shown = desk->waitForText(expected, 10s);
        exact += shown == expected;
        ++runs;
        typed = shown;
    }
    state.counters["arrived_exactly"] = static_cast<double>(exact) / runs;
}
BENCHMARK(BM_RebindingForASlowReader)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
