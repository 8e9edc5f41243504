// The US reverse table and the planning of runs over small keymap fixtures (excerpts of the
// us, de, fr and dvorak layouts with evdev keycodes).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "key_plan.hpp"
#include "us_keysyms.hpp"

namespace quillmar::x11 {
namespace {

using input::KeyStroke;

// Keysyms the fixtures place on keys: three dead keys, three Latin-1 characters and left Shift.
// None of the dead keys counts as a key for the character it would compose, so those characters
// have to go onto spares.
constexpr Keysym kDeadGrave = 0xfe50, kDeadAcute = 0xfe51, kDeadCircumflex = 0xfe52;
constexpr Keysym kDegree = 0xb0, kSection = 0xa7, kEacute = 0xe9, kShiftL = 0xffe1;

// One layout key, with its level-1 and Shift-level keysym. A Shift keysym of 0 appears on keys
// whose Shift level no case types.
struct Row {
    Keycode keycode;
    Keysym plain;
    Keysym shifted;
};

// Keycodes 8..63; those not listed are spare unless in `boundWithoutText`.
KeymapDescription fixture(std::initializer_list<Row> rows, std::set<Keycode> boundWithoutText = {},
                          bool shiftAvailable = true) {
    // The key at index i has keycode i + 8, so 56 slots cover keycodes 8..63. For example, keycode
    // 38 is at index 30.
    KeymapDescription keymap;
    keymap.firstKeycode = 8;
    keymap.keys.resize(56);
    keymap.shiftAvailable = shiftAvailable;
    for (const Row& row : rows)
        keymap.keys[row.keycode - 8] = KeyLevels{row.plain, row.shifted, true};
    // This only sets the flag. Keycodes already filled from `rows` keep their keysyms, and the
    // others stay bound with no text, so the planner cannot use them as spares.
    for (const Keycode keycode : boundWithoutText)
        keymap.keys[keycode - 8].bound = true;
    return keymap;
}

// Everything bound except `spares`.
std::set<Keycode> allBoundBut(std::set<Keycode> spares) {
    std::set<Keycode> bound;
    // The range matches the fixture's 8..63. With the usual spares {8, 9}, a layout has exactly
    // two spare keycodes, and `de({})` has none.
    for (int k = 8; k < 64; ++k) {
        if (!spares.contains(static_cast<Keycode>(k)))
            bound.insert(static_cast<Keycode>(k));
    }
    return bound;
}

KeymapDescription us() {
    return fixture({{10, '1', '!'},
                    {11, '2', '@'},
                    {15, '6', '^'},
                    {49, '`', '~'},
                    {38, 'a', 'A'},
                    {36, kKeysymReturn, 0},
                    {23, kKeysymTab, 0},
                    {50, kShiftL, 0}},
                   allBoundBut({8, 9}));
}

// us on an ISO keyboard: the extra key left of Z gives '<' and '>' too, '<' without Shift.
KeymapDescription usIso() {
    // '<' is on two keys: Shift+59, and 62 without Shift. '>' is on Shift+60 and Shift+62. This
    // lets a case check that the planner picks the level the stroke's own Shift flag asks for.
    return fixture(
        {{59, ',', '<'}, {60, '.', '>'}, {62, '<', '>'}, {36, kKeysymReturn, kKeysymReturn}},
        allBoundBut({8, 9}));
}

KeymapDescription de(std::set<Keycode> spares = {8, 9}, bool shiftAvailable = true) {
    return fixture({{49, kDeadCircumflex, kDegree},
                    {10, '1', '!'},
                    {11, '2', '"'},
                    {12, '3', kSection},
                    {21, kDeadAcute, kDeadGrave},
                    {24, 'q', 'Q'},
                    {38, 'a', 'A'},
                    {36, kKeysymReturn, 0}},
                   allBoundBut(std::move(spares)), shiftAvailable);
}

KeymapDescription fr() {
    return fixture({{10, '&', '1'},
                    {11, kEacute, '2'},
                    {24, 'a', 'A'},
                    {38, 'q', 'Q'},
                    {34, kDeadCircumflex, 0xfe57},
                    {58, ',', '?'}},
                   allBoundBut({8, 9}));
}

KeymapDescription dvorak() {
    return fixture(
        {{24, '\'', '"'}, {25, ',', '<'}, {38, 'a', 'A'}, {52, ';', ':'}, {10, '1', '!'}},
        allBoundBut({8, 9}));
}

// Each character becomes its own code as keysym, and a newline becomes Return. No character yields
// nullopt here; that case has its own test.
std::vector<std::optional<Keysym>> keysymsOf(const std::string& text) {
    std::vector<std::optional<Keysym>> out;
    for (const char c : text)
        out.emplace_back(c == '\n' ? kKeysymReturn : static_cast<Keysym>(c));
    return out;
}

// An expected plan entry. `shift` is the level the key is typed on.
std::optional<PlannedKey> key(Keycode keycode, bool shift = false) {
    return PlannedKey{keycode, shift};
}

// Codes 0..59 on both levels must give the 95 printable characters 0x20..0x7e plus Return, Tab and
// BackSpace, 98 in all. Comparing multisets also catches a character produced twice.
TEST(UsKeysyms, EveryPrintableCharacterAndTheThreeControlsOnceAcrossTheAnsiKeys) {
    std::multiset<Keysym> produced;
    for (std::uint16_t code = 0; code < 60; ++code) {
        for (const bool shift : {false, true}) {
            if (const auto keysym = usKeysymFor(KeyStroke{code, shift}))
                produced.insert(*keysym);
        }
    }
    std::multiset<Keysym> expected{kKeysymReturn, kKeysymTab, kKeysymBackSpace};
    for (Keysym c = 0x20; c <= 0x7e; ++c)
        expected.insert(c);
    EXPECT_EQ(produced, expected);
}

TEST(UsKeysyms, KeysAndLevels) {
    const struct {
        KeyStroke stroke;
        std::optional<Keysym> keysym;
    } cases[] = {
        {{0, false}, 'a'},           {{0, true}, 'A'},
        {{18, false}, '1'},          {{18, true}, '!'},
        {{22, true}, '^'},           {{39, true}, '"'},
        {{42, false}, '\\'},         {{50, false}, '`'},
        {{50, true}, '~'},           {{36, false}, kKeysymReturn},
        {{48, false}, kKeysymTab},   {{51, false}, kKeysymBackSpace},
        {{49, false}, ' '},          {{36, true}, std::nullopt},
        {{49, true}, std::nullopt},  {{10, false}, std::nullopt},
        {{52, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usKeysymFor(c.stroke), c.keysym)
            << "key " << c.stroke.keyCode << (c.stroke.shift ? " with Shift" : "");
    }
}

// `keys` has one entry per character, and nullopt means the character goes onto a spare.
// `spareKeysyms` lists each such keysym once, in order of first use. For example, "^1`^@a" yields
// '^', '`', '@', with the second '^' not repeated.
TEST(KeyPlan, LayoutsAndTheCharactersTheyLack) {
    const struct {
        const char* name;
        KeymapDescription keymap;
        std::string text;
        std::vector<std::optional<PlannedKey>> keys;
        std::vector<Keysym> spareKeysyms;
        // An empty vector becomes an empty span passed to `planTyping`.
        std::vector<bool> shifts = {};  // the strokes' own Shift flags; empty: none
    } cases[] = {
        {"us: level 1, Shift level, controls",
         us(),
         "a1!A^\n",
         {key(38), key(10), key(10, true), key(38, true), key(15, true), key(36)},
         {}},
        {"fr: digits need Shift",
         fr(),
         "1aq,?",
         {key(10, true), key(24), key(38), key(58), key(58, true)},
         {}},
        {"dvorak: punctuation moved",
         dvorak(),
         "';a!",
         {key(24), key(52), key(38), key(10, true)},
         {}},
        {"de: dead keys and AltGr characters go onto spares, each listed once",
         de(),
         "^1`^@a",
         {std::nullopt, key(10), std::nullopt, std::nullopt, std::nullopt, key(38)},
         {'^', '`', '@'}},
        {"de: also without a spare keycode",
         de({}),
         "a^q",
         {key(38), std::nullopt, key(24)},
         {'^'}},
        {"us on ISO: each character on the level its stroke uses, else on the other",
         usIso(),
         "<<>\n",
         {key(59, true), key(62), key(60, true), key(36)},
         {},
         {true, false, true, true}},
        {"de: a stroke wanting Shift takes level 1 where the layout has only that",
         de(),
         "1a",
         {key(10), key(38)},
         {},
         {true, true}},
        {"de: without a Shift key the Shift level is missing too",
         de({8, 9}, false),
         "!1",
         {std::nullopt, key(10)},
         {'!'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto keysyms = keysymsOf(c.text);
        // A plain bool array is used because `std::vector<bool>` has no contiguous bool storage
        // that a span could view.
        const auto shifts = std::make_unique<bool[]>(c.shifts.size());
        std::copy(c.shifts.begin(), c.shifts.end(), shifts.get());
        const TypingPlan plan =
            planTyping(keysyms, c.keymap, std::span(shifts.get(), c.shifts.size()));
        EXPECT_EQ(plan.keys, c.keys);
        EXPECT_EQ(plan.spareKeysyms, c.spareKeysyms);
        // Every keysym without a key of the layout, and only those, goes onto a spare.
        ASSERT_EQ(plan.onSpare.size(), keysyms.size());
        for (std::size_t i = 0; i < keysyms.size(); ++i)
            EXPECT_EQ(plan.onSpare[i], c.keys[i] ? std::nullopt : keysyms[i]) << "key " << i;
    }
}

// A stroke with no character (nullopt) gets neither a key nor a spare entry. Here `planTyping` is
// called without the shifts argument.
TEST(KeyPlan, StrokeWithoutCharacterHasNoKeyAndNeedsNoSpare) {
    const std::vector<std::optional<Keysym>> keysyms{std::nullopt, Keysym{'a'}};
    const TypingPlan plan = planTyping(keysyms, us());
    EXPECT_EQ(plan.keys, (std::vector<std::optional<PlannedKey>>{std::nullopt, key(38)}));
    EXPECT_EQ(plan.onSpare, (std::vector<std::optional<Keysym>>{std::nullopt, std::nullopt}));
    EXPECT_TRUE(plan.spareKeysyms.empty());
}

}  // namespace
}  // namespace quillmar::x11
