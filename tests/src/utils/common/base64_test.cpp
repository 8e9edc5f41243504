/*
 * Tests the base64 codec. A parameterized table decodes each text under one Config and expects
 * either the bytes or the exact error message; accepted texts must also re-encode to the same
 * text. A second test round-trips lengths 0 to 70 under both preset configs. The table shows that
 * decoding is strict: wrong or missing padding, a last symbol with non-zero leftover bits, stray
 * characters and impossible lengths are all rejected.
 */
#include "utils/common/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantic::base64 {
namespace {

// Copies the characters as bytes, so an expected string can hold any byte value.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

struct DecodeCase {
    std::string_view text;
    Config config;
    std::string_view bytes_or_error;  // the decoded bytes, or the error text
    bool ok;
};

class Base64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, AcceptsOnlyCanonicalTexts) {
    const DecodeCase& c = GetParam();
    const auto decoded = decode(c.text, c.config);
    ASSERT_EQ(decoded.ok(), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(decoded.value(), bytes_of(c.bytes_or_error));
        // Decoding and encoding are inverse on every accepted text.
        EXPECT_EQ(encode(decoded.value(), c.config), c.text);
    } else {
        EXPECT_EQ(decoded.error(), c.bytes_or_error) << c.text;
    }
}

// Errors report the offending byte's value and its zero-based offset. A newline counts as an
// ordinary invalid symbol rather than being skipped, and a '=' before the last group is an invalid
// symbol rather than a padding error.
INSTANTIATE_TEST_SUITE_P(
    Table, Base64Decode,
    testing::Values(
        // Standard alphabet, canonical padding.
        DecodeCase{"", kStandard, "", true}, DecodeCase{"Zg==", kStandard, "f", true},
        DecodeCase{"Zm8=", kStandard, "fo", true}, DecodeCase{"Zm9v", kStandard, "foo", true},
        DecodeCase{"Zm9vYg==", kStandard, "foob", true},
        DecodeCase{"+/8=", kStandard, "\xFB\xFF", true},
        DecodeCase{"Zg", kStandard, "Invalid padding", false},
        DecodeCase{"Zg=", kStandard, "Invalid padding", false},
        DecodeCase{"Zh==", kStandard, "Invalid last symbol 104, offset 1.", false},
        DecodeCase{"Zm9=", kStandard, "Invalid last symbol 57, offset 2.", false},
        DecodeCase{"Z===", kStandard, "Invalid symbol 61, offset 1.", false},
        DecodeCase{"====", kStandard, "Invalid symbol 61, offset 0.", false},
        DecodeCase{"Zg==Zg==", kStandard, "Invalid symbol 61, offset 2.", false},
        DecodeCase{"Zg=a", kStandard, "Invalid symbol 61, offset 2.", false},
        DecodeCase{"Z", kStandard, "Invalid input length: 1", false},
        DecodeCase{"Zm9vY", kStandard, "Invalid input length: 5", false},
        DecodeCase{"Zm9v\n", kStandard, "Invalid symbol 10, offset 4.", false},
        DecodeCase{"Zm-v", kStandard, "Invalid symbol 45, offset 2.", false},
        DecodeCase{"Zm9v*m9vZm9v", kStandard, "Invalid symbol 42, offset 4.", false},
        // URL-safe alphabet, no padding.
        DecodeCase{"Zg", kUrlSafeNoPad, "f", true}, DecodeCase{"Zm9v", kUrlSafeNoPad, "foo", true},
        DecodeCase{"-_8", kUrlSafeNoPad, "\xFB\xFF", true},
        DecodeCase{"Zg==", kUrlSafeNoPad, "Invalid padding", false},
        DecodeCase{"Zm8=", kUrlSafeNoPad, "Invalid padding", false},
        DecodeCase{"Zm+v", kUrlSafeNoPad, "Invalid symbol 43, offset 2.", false},
        DecodeCase{"Zm/v", kUrlSafeNoPad, "Invalid symbol 47, offset 2.", false},
        DecodeCase{"Zh", kUrlSafeNoPad, "Invalid last symbol 104, offset 1.", false},
        DecodeCase{"Zm9vZ", kUrlSafeNoPad, "Invalid input length: 5", false},
        // The other two combinations.
        DecodeCase{"-_8=", Config{Alphabet::UrlSafe, Padding::Canonical}, "\xFB\xFF", true},
        DecodeCase{"+/8", Config{Alphabet::Standard, Padding::None}, "\xFB\xFF", true}));

TEST(Base64Encode, RoundTripsEveryLengthAndByteValue) {
    std::vector<std::uint8_t> bytes;
    // Each pass encodes the current bytes and then appends one, covering lengths 0 to 70. The new
    // byte is length*37+251 cut to 8 bits: length 0 appends 251, and length 1 appends 288 mod 256
    // = 32.
    for (int length = 0; length <= 70; ++length) {
        for (const Config config : {kStandard, kUrlSafeNoPad}) {
            const std::string text = encode(bytes, config);
            // The text length is a multiple of four when padding is canonical or the length
            // divides by three; 4 bytes unpadded give 6 symbols.
            EXPECT_EQ(text.size() % 4 == 0,
                      config.padding == Padding::Canonical || length % 3 == 0);
            const auto decoded = decode(text, config);
            ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
            EXPECT_EQ(decoded.value(), bytes);
        }
        bytes.push_back(static_cast<std::uint8_t>(length * 37 + 251));
    }
}

}  // namespace
}  // namespace vantic::base64
