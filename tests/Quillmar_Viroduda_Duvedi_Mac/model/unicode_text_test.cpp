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

TEST(UnicodeTextTest, ScalarCountCountsCharactersNotBytes) {
    EXPECT_EQ(unicodeScalarCount(""), 0u);
    EXPECT_EQ(unicodeScalarCount("abc"), 3u);
    EXPECT_EQ(unicodeScalarCount("\xC3\xA9t\xC3\xA9"), 3u);
    EXPECT_EQ(unicodeScalarCount("\xF0\x9F\x94\x91!"), 2u);
}

}  // namespace
}  // namespace quillmar
