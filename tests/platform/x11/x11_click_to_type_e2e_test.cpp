// Click to type through the whole input path on a private X server: the real input manager on
// the thread dispatcher (its main queue driven by a thread of the test, as the toolkit's loop
// does in the program), the X11 backends from the factory, and the test's XTest clicks on a
// connection of its own. The Qt text edit of the typing harness receives the keys.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "dispatch/thread_dispatcher.hpp"
#include "input_manager.hpp"
#include "support/eventually.hpp"
#include "typing_harness.hpp"
#include "x11_input_backends.hpp"
#include "x_clicks.hpp"

#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

constexpr unsigned kLeft = 1;
constexpr unsigned kMiddle = 2;
constexpr unsigned kRight = 3;

// Longer than the wait from a click to its first key: a run a click started has shown by then.
constexpr auto kTriggerWindow = 1200ms;

class ClickToTypeTest : public ::testing::Test {
  protected:
    // Runs `work` on the main queue and returns its result.
    template <class Work>
    auto onMain(Work work) {
        // Shared: the waiting thread may return before the main queue has left the task.
        auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
        auto result = task->get_future();
        dispatcher_.mainQueue()->async([task] { (*task)(); });
        return result.get();
    }

    // The application that has the focus and receives the keys.
    virtual qv_test::TypingDesk::Receiver receiver() const {
        return qv_test::TypingDesk::Receiver::qtTextEdit;
    }

    void SetUp() override {
        std::string error;
        desk_ = qv_test::TypingDesk::start("us", &error, receiver());
        ASSERT_TRUE(desk_) << error;
        clicker_ = XOpenDisplay(desk_->display().c_str());
        ASSERT_NE(clicker_, nullptr);

        pump_ = std::thread([this] { dispatcher_.mainQueueDriver().runUntilStopped(); });

        // The backends open their connections on $DISPLAY when they need them, as in the program.
        setenv("DISPLAY", desk_->display().c_str(), 1);
        auto backends = quillmar::x11::makeX11InputBackends(dispatcher_);
        ASSERT_TRUE(backends.keyboard);
        quillmar::InputEnvironment environment;
        environment.dispatcher = &dispatcher_;
        environment.logger = &logger_;
        environment.permissions = std::move(backends.permissions);
        environment.clicks = std::move(backends.clicks);
        environment.keyboard = std::move(backends.keyboard);
        manager_ = std::make_unique<quillmar::InputManager>(std::move(environment));
        ASSERT_TRUE(onMain([this] {
            manager_->startMouseMonitoring();
            return manager_->globalMouseMonitor();
        }));
    }

    void TearDown() override {
        if (manager_) {
            waitForRunEnd();
        }
        if (pump_.joinable()) {
            dispatcher_.mainQueueDriver().requestStop();
            pump_.join();
        }
        manager_.reset();  // stops the monitor; presses still queued find no manager
        unsetenv("DISPLAY");
        if (clicker_ != nullptr) {
            XCloseDisplay(clicker_);
        }
    }

    void arm(const std::string& text) {
        onMain([&] {
            manager_->storedText = text;
            manager_->typingEnabled = true;
        });
    }

    struct Armed {
        std::optional<std::string> storedText;
        bool typingEnabled = false;
        bool operator==(const Armed&) const = default;
        friend void PrintTo(const Armed& armed, std::ostream* out) {
            *out << (armed.storedText ? "\"" + *armed.storedText + "\"" : "no text")
                 << (armed.typingEnabled ? ", armed" : ", disarmed");
        }
    };
    Armed armedState() {
        return onMain([this] { return Armed{manager_->storedText, manager_->typingEnabled}; });
    }

    bool waitForRunEnd(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (onMain([this] { return manager_->isRunInProgress(); })) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    void clickReceiver(unsigned button = kLeft) {
        const auto [x, y] = desk_->receiverCentre();
        qv_test::clickAt(clicker_, x, y, button);
    }

    // The receiver's text once nothing more is on its way: after the trigger's wait and any run.
    std::string settledText(const std::string& expected) {
        std::this_thread::sleep_for(kTriggerWindow);
        EXPECT_TRUE(waitForRunEnd());
        return desk_->waitForText(expected, 20s);
    }

    quillmar::dispatch::ThreadDispatcher dispatcher_;
    qv_test::RecordingLogger logger_;
    std::unique_ptr<qv_test::TypingDesk> desk_;
    Display* clicker_ = nullptr;
    std::thread pump_;
    std::unique_ptr<quillmar::InputManager> manager_;
};

TEST_F(ClickToTypeTest, LeftClickTypesTheTextExactlySkipsWhatItCannotAndDisarms) {
    arm("Ok, \xC3\xA9 T1?");  // the é has no key: the rest still arrives
    clickReceiver();
    EXPECT_EQ(desk_->waitForText("Ok,  T1?"), "Ok,  T1?");
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(armedState(), (Armed{std::nullopt, false}));
    EXPECT_EQ(logger_.count("No virtual key code found for character"), 1);
    EXPECT_EQ(logger_.everything().find("T1?"), std::string::npos) << "the text was logged";

    // Disarmed: the next click types nothing.
    clickReceiver();
    EXPECT_EQ(settledText("Ok,  T1?"), "Ok,  T1?");
    EXPECT_EQ(logger_.count("Triggering text simulation"), 1);
}

TEST_F(ClickToTypeTest, ADoubleClickAndAClickDuringTypingTypeOnce) {
    arm("abcdef");  // 0.5 s before the first key, then 70 ms a key
    const auto [x, y] = desk_->receiverCentre();
    qv_test::clickAt(clicker_, x, y, kLeft);
    qv_test::clickAt(clicker_, x, y, kLeft);
    // Typing has begun (a busy receiver may show several keys at once). The click lands a little
    // away from the first two: a busy receiver that reads all three in a row would otherwise take
    // them for a triple click and select the typed line.
    EXPECT_TRUE(qv_test::eventually([&] { return !desk_->text().empty(); }, 30s));
    qv_test::clickAt(clicker_, x + 40, y + 20, kLeft);

    EXPECT_EQ(settledText("abcdef"), "abcdef");
    EXPECT_EQ(logger_.count("Global Left Click detected"), 3);
    EXPECT_EQ(logger_.count("Triggering text simulation"), 1);
    EXPECT_EQ(armedState(), (Armed{std::nullopt, false}));
}

TEST_F(ClickToTypeTest, OtherButtonsAndTheWheelTypeNothingAndKeepTypingArmed) {
    arm("ok");
    for (const unsigned button : {kRight, kMiddle, 4u, 5u, 6u, 7u}) {
        clickReceiver(button);
    }
    EXPECT_EQ(settledText(""), "");
    EXPECT_EQ(armedState(), (Armed{"ok", true}));
    EXPECT_EQ(logger_.count("Global Right Click detected"), 1);
    EXPECT_EQ(logger_.count("Global Other Mouse Button Click detected"), 1);

    clickReceiver();
    EXPECT_EQ(desk_->waitForText("ok"), "ok");
    EXPECT_EQ(logger_.count("Triggering text simulation"), 1);
}

TEST_F(ClickToTypeTest, AClickOnOurOwnWindowTypesNothingWithAndWithoutWindowManager) {
    std::string typed;
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "with jwm" : "without a window manager");
        if (managed) {
            ASSERT_TRUE(desk_->startWindowManager());
        }
        const std::string text = managed ? "jw" : "no";
        arm(text);
        {
            qv_test::OwnWindow own(clicker_);
            // A click before the window manager has framed and placed it would miss it.
            ASSERT_TRUE(!managed || qv_test::eventually([&] { return own.framed(); }, 20s));
            const auto [x, y] = own.centre();
            qv_test::clickAt(clicker_, x, y, kLeft);
            EXPECT_EQ(settledText(typed), typed);
        }
        EXPECT_EQ(armedState(), (Armed{text, true}));

        // Still armed: a click into the receiver types the text.
        clickReceiver();
        typed += text;
        EXPECT_EQ(desk_->waitForText(typed), typed);
        ASSERT_TRUE(waitForRunEnd());
    }
    EXPECT_EQ(logger_.count("Global Left Click detected"), 2);
}

// A layout without q, j, x, z and v, and two spare keycodes: these texts need more spares than
// there are, so spares are rebound between keys, and the last key of a run is one of them. A
// client translates a key with the keymap it holds when it reads the event; a busy one reads
// late and must still see each key as typed.
class ClickToTypeWithTwoSpares
    : public ClickToTypeTest,
      public ::testing::WithParamInterface<qv_test::TypingDesk::Receiver> {
  protected:
    qv_test::TypingDesk::Receiver receiver() const override { return GetParam(); }
};

TEST_P(ClickToTypeWithTwoSpares, TextsArriveExactlyAndTheKeymapIsRestored) {
    ASSERT_TRUE(desk_->removeLetters("qjxzv"));
    ASSERT_TRUE(desk_->fillSpareKeycodesBut(2));
    const std::vector<unsigned long> keymapBefore = desk_->keymap();

    // The second run starts while the first one's last spares still hold their characters.
    std::string expected;
    for (const std::string text : {"aqbjcxdzev", "vzqjxa"}) {
        SCOPED_TRACE(text);
        arm(text);
        clickReceiver();
        expected += text;
        EXPECT_EQ(desk_->waitForText(expected), expected);
        ASSERT_TRUE(waitForRunEnd(30s));
    }
    EXPECT_TRUE(qv_test::eventually([&] { return desk_->keymap() == keymapBefore; }, 20s));
}

INSTANTIATE_TEST_SUITE_P(Receivers, ClickToTypeWithTwoSpares,
                         ::testing::Values(qv_test::TypingDesk::Receiver::xlibReadingLate,
                                           qv_test::TypingDesk::Receiver::xlib,
                                           qv_test::TypingDesk::Receiver::qtTextEdit),
                         [](const auto& info) {
                             return std::string(qv_test::TypingDesk::nameOf(info.param));
                         });

}  // namespace
