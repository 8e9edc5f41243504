// Typing through the XTEST poster into a Qt text edit under several keyboard layouts, with the
// input services' waits: every string arrives exactly, also characters the layout lacks or has
// only as dead keys, and the keymap ends as it began once the spares' bindings have been let go.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dispatch/thread_dispatcher.hpp"
#include "dispatch/virtual_dispatcher.hpp"
#include "platform/x11/typing_harness.hpp"
#include "support/eventually.hpp"
#include "xtest_keyboard_poster.hpp"

namespace quillmar::x11 {
namespace {

using namespace std::chrono_literals;
using qv_test::TypingDesk;

// Spares keep their bindings for a second after their last key: well within this.
bool keymapBecomes(const TypingDesk& desk, const std::vector<unsigned long>& keymap) {
    return qv_test::eventually([&] { return desk.keymap() == keymap; }, 20s);
}

struct Layout {
    const char* name;
    const char* setxkbmap;
    unsigned group;                       // the XKB group locked before typing
    std::vector<std::string> ownStrings;  // what the layout lacks, has as dead keys, or moves
};

std::string printableAscii() {
    std::string text;
    for (char c = 0x20; c <= 0x7e; ++c)
        text.push_back(c);
    return text;
}

void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

class TypingUnderLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(TypingUnderLayout, StringsArriveExactlyAndTheKeymapIsRestored) {
    dispatch::ThreadDispatcher dispatcher;
    std::string error;
    const auto desk = qv_test::TypingDesk::start(GetParam().setxkbmap, &error);
    ASSERT_TRUE(desk) << error;
    ASSERT_TRUE(desk->lockGroup(GetParam().group));
    const auto poster = XTestKeyboardPoster::open(desk->display(), dispatcher);
    ASSERT_TRUE(poster);
    const std::vector<unsigned long> keymapBefore = desk->keymap();

    std::vector<std::string> strings{"Hello World, the quick brown fox: 42 jumps!",
                                     printableAscii(), "one\ttwo\nthree\n\nfour5\b"};
    strings.insert(strings.end(), GetParam().ownStrings.begin(), GetParam().ownStrings.end());
    std::string expected;
    for (const std::string& text : strings) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_TRUE(TypingDesk::type(*poster, text));
        expected = qv_test::textAfterTyping(expected, text);
        ASSERT_EQ(desk->waitForText(expected), expected);
        EXPECT_TRUE(keymapBecomes(*desk, keymapBefore));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TypingUnderLayout,
    ::testing::Values(
        Layout{"us", "us", 0, {"~`^ ^^ ``"}},
        Layout{"de", "de", 0, {"^1^ `a` ~^`", "@{[]}\\|~ zyZY", "a^^b``c"}},
        Layout{"de_second_group", "us,de", 1, {"zyZY ^`@ yes", "{[]}\\|~"}},
        Layout{"fr", "fr", 0, {"1234567890 &\"'(-_", "^~`@#{[|\\]} qa;m:", "^e ^a ~n `u"}},
        Layout{"dvorak", "us dvorak", 0, {"'\",<.>pyf aoeu ;qjkx", "-[]{}=+/?zZ"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A client reading keys through Xlib rather than a toolkit sees the same characters.
TEST(TypingIntoXterm, StringsArriveExactlyUnderDe) {
    dispatch::ThreadDispatcher dispatcher;
    std::string error;
    const auto desk =
        qv_test::TypingDesk::start("de", &error, qv_test::TypingDesk::Receiver::xterm);
    ASSERT_TRUE(desk) << error;
    const auto poster = XTestKeyboardPoster::open(desk->display(), dispatcher);
    ASSERT_TRUE(poster);
    const std::vector<unsigned long> keymapBefore = desk->keymap();

    std::string expected;
    for (const std::string& text : {printableAscii(), std::string("^1^ `a`\tz\ny")}) {
        EXPECT_TRUE(TypingDesk::type(*poster, text));
        expected = desk->shownAfter(expected, text);
        ASSERT_EQ(desk->waitForText(expected), expected);
    }
    EXPECT_TRUE(keymapBecomes(*desk, keymapBefore));
}

// More missing characters than spare keycodes: the spares are rebound between keys.
TEST(TypingWithFewSpareKeycodes, RebindsInSegmentsAndRestores) {
    dispatch::ThreadDispatcher dispatcher;
    std::string error;
    const auto desk = qv_test::TypingDesk::start("de", &error);
    ASSERT_TRUE(desk) << error;
    ASSERT_TRUE(desk->fillSpareKeycodesBut(2));
    const auto poster = XTestKeyboardPoster::open(desk->display(), dispatcher);
    ASSERT_TRUE(poster);
    const std::vector<unsigned long> keymapBefore = desk->keymap();

    const std::string text = "^`@a{}[ ]^|\\~`";
    EXPECT_TRUE(TypingDesk::type(*poster, text));
    EXPECT_EQ(desk->waitForText(text), text);
    EXPECT_TRUE(keymapBecomes(*desk, keymapBefore));
}

// With every keycode bound there is no key for a missing character: its posts fail, the others
// still arrive.
TEST(TypingWithoutSpareKeycodes, MissingCharacterFailsOthersArrive) {
    dispatch::ThreadDispatcher dispatcher;
    std::string error;
    const auto desk = qv_test::TypingDesk::start("de", &error);
    ASSERT_TRUE(desk) << error;
    ASSERT_TRUE(desk->fillSpareKeycodesBut(0));
    const auto poster = XTestKeyboardPoster::open(desk->display(), dispatcher);
    ASSERT_TRUE(poster);

    const auto strokes = qv_test::strokesFor("a^b");
    poster->beginRun(strokes);
    const bool results[] = {poster->post(strokes[0], true), poster->post(strokes[0], false),
                            poster->post(strokes[1], true), poster->post(strokes[1], false),
                            poster->post(strokes[2], true), poster->post(strokes[2], false)};
    poster->endRun();
    EXPECT_EQ(std::vector<bool>(std::begin(results), std::end(results)),
              (std::vector<bool>{true, true, false, false, true, true}));
    EXPECT_EQ(desk->waitForText("ab"), "ab");
}

// The poster on a virtual clock, the typing waits and the poster's own going through it, on a
// layout without q, j, x, z and v with two spare keycodes: when spares are bound, reused and let
// go, to the millisecond. The receiver's text is not looked at: the clock jumps while the X
// server runs in real time.
class PosterOnAVirtualClock : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        desk_ = TypingDesk::start("us", &error, TypingDesk::Receiver::xlib);
        ASSERT_TRUE(desk_) << error;
        ASSERT_TRUE(desk_->removeLetters("qjxzv"));
        ASSERT_TRUE(desk_->fillSpareKeycodesBut(2));
        keymapBefore_ = desk_->keymap();
        for (const auto& [keycode, keysyms] : desk_->keysymsByKeycode()) {
            if (std::count(keysyms.begin(), keysyms.end(), 0ul) == std::ssize(keysyms))
                spares_.push_back(keycode);
        }
        ASSERT_EQ(spares_.size(), 2u);
        openPoster();
    }

    void openPoster() {
        poster_ = XTestKeyboardPoster::open(desk_->display(), dispatcher_,
                                            [this](dispatch::Duration d) { advance(d); });
        ASSERT_TRUE(poster_);
        desk_->keymapChanges();
    }

    void advance(dispatch::Duration duration) { dispatcher_.advance(duration); }

    // Types `text` with the input services' waits; returns how long the run took.
    std::chrono::milliseconds type(const std::string& text) {
        const auto start = dispatcher_.now();
        EXPECT_TRUE(qv_test::typeRun(*poster_, qv_test::strokesFor(text),
                                     [this](std::chrono::milliseconds d) { advance(d); }));
        return std::chrono::duration_cast<std::chrono::milliseconds>(dispatcher_.now() - start);
    }

    // The characters the two spare keycodes carry, in keycode order ('-': none).
    std::string onSpares() const {
        const auto keysyms = desk_->keysymsByKeycode();
        std::string out;
        for (const int keycode : spares_) {
            const unsigned long keysym = keysyms.at(keycode).front();
            out.push_back(keysym == 0 ? '-' : static_cast<char>(keysym));
        }
        return out;
    }

    dispatch::VirtualDispatcher dispatcher_;
    std::unique_ptr<TypingDesk> desk_;
    std::vector<unsigned long> keymapBefore_;
    std::vector<int> spares_;
    std::unique_ptr<XTestKeyboardPoster> poster_;
};

TEST_F(PosterOnAVirtualClock, OnlyAKeyWhoseSpareMustChangeWaitsForItsLastKeyUpPlusASecond) {
    const struct {
        std::string text;
        std::chrono::milliseconds runTime;
        int keymapChanges;
        std::string onSpares;
    } cases[] = {
        {"abc", 210ms, 0, "--"},
        {"aqbj", 280ms, 2, "qj"},
        {"qjqjqj", 420ms, 2, "qj"},
        // x waits for q's key-up at 90 ms + 1 s, v for x's at 1110 ms + 1 s; z need not.
        {"aqbjcxdzev", 2180ms, 5, "vz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        openPoster();  // a fresh poster, whose spares are all free
        EXPECT_EQ(type(c.text), c.runTime);
        EXPECT_EQ(desk_->keymapChanges(), c.keymapChanges);
        EXPECT_EQ(onSpares(), c.onSpares);
    }
}

TEST_F(PosterOnAVirtualClock, BindingsGoASecondAfterTheirLastKeyUpAndANextRunReusesThem) {
    ASSERT_EQ(type("aqZ"), 210ms);
    EXPECT_EQ(onSpares(), "qZ");
    advance(500ms);
    // Both bindings are still there and are used as they are, the capital's too.
    ASSERT_EQ(type("Zqa"), 210ms);  // Z is up at 730 ms, q at 800 ms
    EXPECT_EQ(desk_->keymapChanges(), 2);
    advance(1729ms - 920ms);
    EXPECT_EQ(onSpares(), "qZ");
    advance(1ms);
    EXPECT_EQ(onSpares(), "q-");
    advance(70ms);
    EXPECT_EQ(onSpares(), "--");
    EXPECT_EQ(desk_->keymap(), keymapBefore_);
    EXPECT_EQ(desk_->keymapChanges(), 2);
}

TEST_F(PosterOnAVirtualClock, DestroyingThePosterUnbindsAtOnceAndLeavesNothingScheduled) {
    type("aqbj");
    EXPECT_EQ(onSpares(), "qj");
    EXPECT_EQ(dispatcher_.scheduledCount(), 1u);  // the unbinding after the run
    poster_.reset();
    EXPECT_EQ(desk_->keymap(), keymapBefore_);
    EXPECT_EQ(dispatcher_.scheduledCount(), 0u);
    advance(std::chrono::seconds(5));
    EXPECT_EQ(desk_->keymap(), keymapBefore_);
}

// The program quits in the middle of a run that has bound spares: they go at once, with the key
// that was down, and the rest of the run posts nothing.
TEST_F(PosterOnAVirtualClock, ClosingInTheMiddleOfARunUnbindsAtOnceAndPostsNothingMore) {
    const auto strokes = qv_test::strokesFor("aqbj");
    poster_->beginRun(strokes);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(poster_->post(strokes[i], true));
        ASSERT_TRUE(poster_->post(strokes[i], false));
    }
    ASSERT_TRUE(poster_->post(strokes[3], true));  // j is down
    EXPECT_EQ(onSpares(), "qj");
    poster_->close();
    EXPECT_EQ(desk_->keymap(), keymapBefore_);
    EXPECT_EQ(dispatcher_.scheduledCount(), 0u);
    EXPECT_FALSE(poster_->post(strokes[3], false));
    poster_->beginRun(strokes);
    EXPECT_FALSE(poster_->post(strokes[0], true));
    poster_->endRun();
    advance(std::chrono::seconds(5));
    EXPECT_EQ(desk_->keymap(), keymapBefore_);
    EXPECT_EQ(desk_->keymapChanges(), 4);  // two bindings, two unbindings
}

}  // namespace
}  // namespace quillmar::x11
