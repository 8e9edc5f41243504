/*
 * Checks VirtualKeyMap against a reference US layout. Each supported character must map to a
 * stroke that, read back through that layout, types the same character, and known characters must
 * give fixed strokes. Any other input, including several characters or none, must fail with
 * exactly one warning. Text must split into user-perceived characters. Only keyCode takes a
 * logger, so the logging rules are checked through keyCode while fixed strokes are compared
 * through lookup.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "virtual_key_map.hpp"

namespace {

using quillmar::VirtualKeyMap;
using quillmar::input::KeyStroke;

// The US layout by ANSI key code: what each key types without and with Shift ('\0': nothing).
const std::map<int, std::pair<char, char>>& usLayout() {
    static const std::map<int, std::pair<char, char>> layout{
        {0, {'a', 'A'}},   {1, {'s', 'S'}},   {2, {'d', 'D'}},    {3, {'f', 'F'}},
        {4, {'h', 'H'}},   {5, {'g', 'G'}},   {6, {'z', 'Z'}},    {7, {'x', 'X'}},
        {8, {'c', 'C'}},   {9, {'v', 'V'}},   {11, {'b', 'B'}},   {12, {'q', 'Q'}},
        {13, {'w', 'W'}},  {14, {'e', 'E'}},  {15, {'r', 'R'}},   {16, {'y', 'Y'}},
        {17, {'t', 'T'}},  {18, {'1', '!'}},  {19, {'2', '@'}},   {20, {'3', '#'}},
        {21, {'4', '$'}},  {22, {'6', '^'}},  {23, {'5', '%'}},   {24, {'=', '+'}},
        {25, {'9', '('}},  {26, {'7', '&'}},  {27, {'-', '_'}},   {28, {'8', '*'}},
        {29, {'0', ')'}},  {30, {']', '}'}},  {31, {'o', 'O'}},   {32, {'u', 'U'}},
        {33, {'[', '{'}},  {34, {'i', 'I'}},  {35, {'p', 'P'}},   {36, {'\n', '\0'}},
        {37, {'l', 'L'}},  {38, {'j', 'J'}},  {39, {'\'', '"'}},  {40, {'k', 'K'}},
        {41, {';', ':'}},  {42, {'\\', '|'}}, {43, {',', '<'}},   {44, {'/', '?'}},
        {45, {'n', 'N'}},  {46, {'m', 'M'}},  {47, {'.', '>'}},   {48, {'\t', '\0'}},
        {49, {' ', '\0'}}, {50, {'`', '~'}},  {51, {'\b', '\0'}},
    };
    return layout;
}

// Reads a stroke back through the table. An unknown key code gives '\0', and Shift picks the
// second entry of the pair. A shifted stroke on a key whose second entry is '\0' therefore never
// matches a real character.
char typedBy(const KeyStroke& stroke) {
    const auto key = usLayout().find(stroke.keyCode);
    if (key == usLayout().end()) {
        return '\0';
    }
    return stroke.shift ? key->second.second : key->second.first;
}

TEST(VirtualKeyMap, EveryPrintableAsciiAndTheThreeControlsTypeThemselvesOnTheUsLayout) {
    // The three control characters come first, then every character from space to tilde. The bound
    // 0x7E lets ++c stop at 0x7F, which still fits in char, so the loop ends without overflow.
    std::string characters = "\t\n\b";
    for (char c = 0x20; c <= 0x7E; ++c) {
        characters += c;
    }
    qv_test::RecordingLogger logger;
    for (char c : characters) {
        const auto stroke = VirtualKeyMap::keyCode(std::string(1, c), logger);
        // ASSERT ends the test at the first unmapped character, because the next line dereferences
        // the result.
        ASSERT_TRUE(stroke) << "character " << int(c);
        EXPECT_EQ(typedBy(*stroke), c) << "character " << int(c) << " key " << stroke->keyCode
                                       << (stroke->shift ? " with Shift" : "");
    }
    // A successful mapping logs nothing, so any record here comes from one of the characters
    // above.
    EXPECT_EQ(logger.size(), 0u);
}

TEST(VirtualKeyMap, KnownKeysOfTheTable) {
    const struct {
        std::string character;
        KeyStroke stroke;
    } cases[] = {
        {"A", {0, true}},
        {"a", {0, false}},
        {"b", {11, false}},
        {"1", {18, false}},
        {"!", {18, true}},
        {"\n", {36, false}},
        {"\t", {48, false}},
        {" ", {49, false}},
        {"\b", {51, false}},
        // A Windows line break is one character and one press of Return.
        {"\r\n", {36, false}},
        // Canonically the same as ';', '`' and 'K'.
        {"\u037E", {41, false}},
        {"\u1FEF", {50, false}},
        {"\u212A", {40, true}},
    };
    // lookup is compared as an optional stroke, so both the key code and the Shift flag must
    // match.
    for (const auto& c : cases) {
        EXPECT_EQ(VirtualKeyMap::lookup(c.character), c.stroke) << c.character;
    }
}

TEST(VirtualKeyMap, AnythingElseIsUnsupportedWithOneWarning) {
    const std::string cases[] = {
        "\r",          // a lone carriage return
        "\x7F",        // delete
        "\u00E9",      // é
        "e\u0301",     // e + combining acute
        "\u00C9",      // É
        "\u0434",      // Cyrillic
        "\u0130",      // İ: lower-cases to i + combining dot
        "\u00DF",      // ß
        "\uFF21",      // fullwidth A: only compatibility-equal to A
        "\U0001F600",  // emoji
        "\xFF",        // not UTF-8
        "ab",          // two characters are not one
        "",
    };
    // Each case gets a new logger, so a count of one shows that each rejection logs exactly one
    // warning, with a null object attached.
    for (const auto& character : cases) {
        qv_test::RecordingLogger logger;
        EXPECT_FALSE(VirtualKeyMap::keyCode(character, logger)) << character;
        ASSERT_EQ(logger.size(), 1u) << character;
        EXPECT_EQ(logger.records()[0].message, "Unsupported character in VirtualKeyMap");
        EXPECT_EQ(logger.records()[0].level, quillmar::LogLevel::warning);
        EXPECT_TRUE(logger.records()[0].object.is_null());
    }
}

TEST(VirtualKeyMap, TextSplitsIntoUserPerceivedCharacters) {
    const struct {
        std::string text;
        std::vector<std::string> characters;
    } cases[] = {
        {"", {}},
        {"Ab1!", {"A", "b", "1", "!"}},
        {"e\u0301x", {"e\u0301", "x"}},
        {"a\r\nb\rc", {"a", "\r\n", "b", "\r", "c"}},
        {"\U0001F469\u200D\U0001F4BB!", {"\U0001F469\u200D\U0001F4BB", "!"}},
    };
    // Splitting follows user-perceived characters. A combining accent stays with its letter,
    // "\r\n" stays whole while a lone "\r" stands alone, and a sequence joined by U+200D counts as
    // one character.
    for (const auto& c : cases) {
        EXPECT_EQ(VirtualKeyMap::characters(c.text), c.characters) << c.text;
    }
}

}  // namespace
