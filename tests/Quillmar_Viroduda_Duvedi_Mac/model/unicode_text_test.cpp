#include "unicode_text.hpp"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(UnicodeTextTest, TrimmingWhitespaceKeepsLineBreaks) {
    const struct {
        std::string text;
        std::string_view trimmed;
        std::string_view trimmedWithNewlines;
    } cases[] = {
        {"  abc\t", "abc", "abc"},
        {"\xC2\xA0"
         "a b\xE3\x80\x80",
         "a b", "a b"},  // no-break and ideographic spaces
        {"\nabc\n", "\nabc\n", "abc"},
        {" \r\n x \t", "\r\n x", "x"},
        {"   ", "", ""},
        {"", "", ""},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimmingWhitespace(c.text), c.trimmed);
        EXPECT_EQ(trimmingWhitespaceAndNewlines(c.text), c.trimmedWithNewlines);
    }
}

// Bytes that only look like a character (an overlong space, a surrogate, a code point past
// U+10FFFF, a sequence cut short, a stray continuation byte) are no character: lowercasing copies
// them and trimming stops at them, exactly where the UTF-8 check refuses the text.
TEST(UnicodeTextTest, IllFormedSequencesAreCopiedAndNeverTrimmed) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"overlong two-byte space", "\xC0\xA0"}, {"overlong three-byte space", "\xE0\x80\xA0"},
        {"surrogate", "\xED\xA0\x80"},           {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"en quad cut short", "\xE2\x80"},       {"stray continuation byte", "\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(isValidUtf8(c.bytes));
        EXPECT_EQ(unicodeLowercased("A" + c.bytes + "\xC3\x89"), "a" + c.bytes + "\xC3\xA9");
        const std::string padded = " " + c.bytes + " ";
        EXPECT_EQ(trimmingWhitespaceAndNewlines(padded), c.bytes);
        EXPECT_EQ(trimmingWhitespace(c.bytes), c.bytes);
    }
    // Well-formed scalars of every width are decoded: capitals of two, three and four bytes are
    // lowered, the last scalar of each width is kept, and a three-byte space is trimmed.
    EXPECT_EQ(unicodeLowercased("\xC3\x84\xE2\x84\xA6\xF0\x90\x90\x80"),
              "\xC3\xA4\xCF\x89\xF0\x90\x90\xA8");
    EXPECT_EQ(unicodeLowercased("\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"),
              "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
    EXPECT_EQ(trimmingWhitespace("\xE3\x80\x80x\xE3\x80\x80"), "x");
}

TEST(UnicodeTextTest, ScalarCountCountsCharactersNotBytes) {
    EXPECT_EQ(unicodeScalarCount(""), 0u);
    EXPECT_EQ(unicodeScalarCount("abc"), 3u);
    EXPECT_EQ(unicodeScalarCount("\xC3\xA9t\xC3\xA9"), 3u);
    EXPECT_EQ(unicodeScalarCount("\xF0\x9F\x94\x91!"), 2u);
}

}  // namespace
}  // namespace quillmar
