// Typing through the XTEST poster into a Qt text edit under several keyboard layouts: every
// string arrives exactly, also characters the layout lacks or has only as dead keys, and the
// keymap ends as it began.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/typing_harness.hpp"
#include "xtest_keyboard_poster.hpp"

namespace quillmar::x11 {
namespace {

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
    std::string error;
    const auto desk = qv_test::TypingDesk::start(GetParam().setxkbmap, &error);
    ASSERT_TRUE(desk) << error;
    ASSERT_TRUE(desk->lockGroup(GetParam().group));
    const auto poster = XTestKeyboardPoster::open(desk->display());
    ASSERT_TRUE(poster);
    const std::vector<unsigned long> keymapBefore = desk->keymap();

    std::vector<std::string> strings{"Hello World, the quick brown fox: 42 jumps!",
                                     printableAscii(), "one\ttwo\nthree\n\nfour5\b"};
    strings.insert(strings.end(), GetParam().ownStrings.begin(), GetParam().ownStrings.end());
    std::string expected;
    for (const std::string& text : strings) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_TRUE(desk->typeWhileWatching(*poster, text));
        expected = qv_test::textAfterTyping(expected, text);
        ASSERT_EQ(desk->waitForText(expected), expected);
        EXPECT_EQ(desk->keymap(), keymapBefore);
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
    std::string error;
    const auto desk =
        qv_test::TypingDesk::start("de", &error, qv_test::TypingDesk::Receiver::xterm);
    ASSERT_TRUE(desk) << error;
    const auto poster = XTestKeyboardPoster::open(desk->display());
    ASSERT_TRUE(poster);
    const std::vector<unsigned long> keymapBefore = desk->keymap();

    std::string expected;
    for (const std::string& text : {printableAscii(), std::string("^1^ `a`\tz\ny")}) {
        EXPECT_TRUE(desk->typeWhileWatching(*poster, text));
        expected = desk->shownAfter(expected, text);
        ASSERT_EQ(desk->waitForText(expected), expected);
    }
    EXPECT_EQ(desk->keymap(), keymapBefore);
}

// More missing characters than spare keycodes: the spares are rebound between keys.
TEST(TypingWithFewSpareKeycodes, RebindsInSegmentsAndRestores) {
    std::string error;
    const auto desk = qv_test::TypingDesk::start("de", &error);
    ASSERT_TRUE(desk) << error;
    ASSERT_TRUE(desk->fillSpareKeycodesBut(2));
    const auto poster = XTestKeyboardPoster::open(desk->display());
    ASSERT_TRUE(poster);
    const std::vector<unsigned long> keymapBefore = desk->keymap();

    const std::string text = "^`@a{}[ ]^|\\~`";
    EXPECT_TRUE(desk->typeWhileWatching(*poster, text));
    EXPECT_EQ(desk->waitForText(text), text);
    EXPECT_EQ(desk->keymap(), keymapBefore);
}

// With every keycode bound there is no key for a missing character: its posts fail, the others
// still arrive.
TEST(TypingWithoutSpareKeycodes, MissingCharacterFailsOthersArrive) {
    std::string error;
    const auto desk = qv_test::TypingDesk::start("de", &error);
    ASSERT_TRUE(desk) << error;
    ASSERT_TRUE(desk->fillSpareKeycodesBut(0));
    const auto poster = XTestKeyboardPoster::open(desk->display());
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

}  // namespace
}  // namespace quillmar::x11
