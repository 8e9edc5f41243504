/*
 * Checks the JSON text layer that every decoder relies on: parsing into a tree or straight into a
 * JSONValue, decoding single values of a given type, encoding ordered trees, and reading utility
 * event envelopes. The two parsers must agree, treat every byte of the input as part of the text,
 * and refuse nesting deeper than kMaxJsonNestingDepth with the same error. Error descriptions
 * report a byte position or a key name but never echo the input. Encoding keeps member order,
 * escapes the solidus and fails with a named reason on invalid UTF-8 or non-finite numbers.
 */
#include "json_coding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json_value.hpp"
#include "utility_payloads.hpp"
#include "utility_vocabulary.hpp"

namespace quillmar {
namespace {

// Depth brackets on each side give exactly depth levels: nestedArrays(2) is [[1]].
std::string nestedArrays(std::size_t depth, std::string_view innermost = "1") {
    return std::string(depth, '[') + std::string(innermost) + std::string(depth, ']');
}

// The cap is inclusive: a text exactly kMaxJsonNestingDepth deep parses, and one level more is
// refused with a description that names 512.
TEST(JsonCodingTest, ParsingRefusesNestingBeyondTheCapBeforeBuildingATree) {
    EXPECT_TRUE(parseJsonText(nestedArrays(kMaxJsonNestingDepth)));
    const auto tooDeep = parseJsonText(nestedArrays(kMaxJsonNestingDepth + 1));
    ASSERT_FALSE(tooDeep);
    EXPECT_EQ(tooDeep.error().description, "nesting deeper than 512 levels");

    // Far deeper than any stack could recurse over: refused just the same, without a crash.
    const std::string hostile = std::string(1'000'000, '[');
    EXPECT_FALSE(parseJsonText(hostile));
    EXPECT_FALSE(parseJsonValueText(hostile));
    // Each "{\"a\": adds one object level, so 200000 of them open far more levels than the cap
    // allows, and none are ever closed.
    const std::string hostileObjects = [] {
        std::string text;
        for (int i = 0; i < 200'000; ++i) {
            text += "{\"a\":";
        }
        return text;
    }();
    EXPECT_FALSE(parseJsonText(hostileObjects));
    EXPECT_FALSE(parseJsonValueText(hostileObjects));
    EXPECT_TRUE(parseJsonValueText(nestedArrays(kMaxJsonNestingDepth)));
    EXPECT_FALSE(parseJsonValueText(nestedArrays(kMaxJsonNestingDepth + 1)));
}

// The std::string literals keep their embedded NUL bytes, so the parser sees the full length; a
// NUL before, inside or after the JSON makes the whole text invalid instead of ending it early.
TEST(JsonCodingTest, EveryByteOfTheTextCountsANulByteIncluded) {
    using namespace std::string_literals;
    const std::string refused[] = {
        "{\"connected\":true}\0 trailing garbage ]]]"s,
        "{\"connected\":true}\0"s,
        "{\"connected\":\0true}"s,
        "\0{\"connected\":true}"s,
        "{\"text\":\"a\0b\"}"s,  // raw, not escaped, inside a string
    };
    for (const std::string& text : refused) {
        const auto tree = parseJsonText(text);
        const auto value = parseJsonValueText(text);
        EXPECT_FALSE(tree) << testing::PrintToString(text);
        EXPECT_FALSE(value) << testing::PrintToString(text);
        // Both parsers must fail the same way: the description starts with the byte-position
        // prefix and the two errors compare equal.
        if (!tree && !value) {
            EXPECT_EQ(tree.error().description.rfind("not valid JSON (at byte ", 0), 0u);
            EXPECT_EQ(tree.error(), value.error());
        }
    }
    // An escaped NUL is an ordinary character of a string.
    const auto escaped = parseJsonValueText(R"({"text":"a\u0000b"})");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(*escaped.value().objectValue()->at("text").stringValue(), "a\0b"s);
}

TEST(JsonCodingTest, DeepTextTakesTheNormalFailurePathWhereverOutsideTextIsRead) {
    const std::string deepData = nestedArrays(kMaxJsonNestingDepth);
    // The envelope adds one level around its data.
    const auto envelope =
        decodeUtilityEventEnvelope(R"({"type":"db-event","data":)" + deepData + "}");
    ASSERT_FALSE(envelope);
    EXPECT_EQ(envelope.error().description, "nesting deeper than 512 levels");

    // A record held as a string, and a vault item text.
    EXPECT_FALSE(decodeUtilityPayload<ConnectionStatusPayload>(JSONValue(deepData + "]")));
    EXPECT_FALSE(CredentialsFieldsV1::fromJson(
        R"({"website":"w","servicename":"s","onlyble":false,"additionalFields":{"x":)" + deepData +
        "}}"));

    // A value built in code deeper than the cap is neither re-encoded nor decoded again.
    JSONValue value(1.0);
    // Wrapping the number kMaxJsonNestingDepth plus one times builds a value one level past the
    // cap without any parsing, so the check has to be made again when encoding and when decoding a
    // payload from a value.
    for (std::size_t i = 0; i < kMaxJsonNestingDepth + 1; ++i) {
        value = JSONValue(JSONValue::Array{std::move(value)});
    }
    const auto text = encodeJsonText(value.encodeJson());
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().description, "nesting deeper than 512 levels");
    EXPECT_FALSE(decodeUtilityPayload<ConnectionStatusPayload>(value));
}

// Every malformed text contains the same marker text, and the description must contain none of it,
// only a message that starts with the byte-position prefix.
TEST(JsonCodingTest, ErrorDescriptionsNeverQuoteTheInput) {
    const std::string secret = "hunter2-correct-horse";
    const std::string texts[] = {
        "{\"type\":\"x\",\"data\":" + secret + "}",
        "[\"" + secret + "\"",
        "{\"" + secret + "\":1,}",
        "\"" + secret + "\\q\"",
        "{\"type\":\"" + secret + "\"} trailing " + secret,
        std::string("\"") + secret + "\xC3\x28\"",
    };
    for (const std::string& text : texts) {
        const auto parsed = decodeUtilityEventEnvelope(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().description.find("hunter2"), std::string::npos)
            << parsed.error().description;
        EXPECT_EQ(parsed.error().description.rfind("not valid JSON (at byte ", 0), 0)
            << parsed.error().description;
    }
}

// A number decodes as int64 only when its value is whole and inside the int64 range, however it is
// written: 7.0 and 1e2 are accepted, 7.5 is refused, both range limits decode exactly, and one
// past the maximum or 9.3e18 of either sign is refused. Strings, booleans and null never convert.
TEST(JsonCodingTest, IntegersMustBeWholeNumbersInRange) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"7", 7},
        {"7.0", 7},
        {"7.5", std::nullopt},
        {"-1", -1},
        {"1e2", 100},
        {"-0", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"9.3e18", std::nullopt},
        {"-9.3e18", std::nullopt},
        {"\"7\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = parseJsonText(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(decodeJsonValue<std::int64_t>(parsed.value()), c.expected) << c.text;
    }
}

// Nothing is coerced between kinds: the text "1" is not a number, 1 is not a boolean, and a list
// of strings does not decode as a list of integers, because each element must also have the right
// kind.
TEST(JsonCodingTest, ValuesDecodeOnlyFromTheirOwnJsonKind) {
    const auto parsed = parseJsonText(R"({"s":"1","n":1,"b":true,"a":["x"],"o":{"k":"v"}})");
    ASSERT_TRUE(parsed);
    const Json& json = parsed.value();
    EXPECT_EQ(decodeJsonValue<std::string>(json["s"]), "1");
    EXPECT_FALSE(decodeJsonValue<std::string>(json["n"]));
    EXPECT_FALSE(decodeJsonValue<bool>(json["n"]));
    EXPECT_FALSE(decodeJsonValue<bool>(json["s"]));
    EXPECT_FALSE(decodeJsonValue<double>(json["b"]));
    EXPECT_FALSE(decodeJsonValue<std::vector<std::string>>(json["o"]));
    EXPECT_FALSE(decodeJsonValue<std::vector<std::int64_t>>(json["a"]));
    EXPECT_EQ((decodeJsonValue<std::map<std::string, std::string>>(json["o"])),
              (std::map<std::string, std::string>{{"k", "v"}}));
}

// Among the refused texts are empty or blank input, a trailing comma, a leading zero, NaN, a
// number too large for a double, a lone surrogate escape, a raw tab inside a string, two top-level
// values and a comment.
TEST(JsonCodingTest, ParsingRefusesMalformedText) {
    const char* texts[] = {"",        "   ", "{",     "{\"a\":1,}",  "[1 2]",         "{\"a\" 1}",
                           "01",      "NaN", "1e400", "\"\\ud800\"", "\"tab\there\"", "{} {}",
                           "// c\n{}"};
    for (const char* text : texts) {
        EXPECT_FALSE(parseJsonText(text)) << text;
    }
}

// OrderedJson keeps insertion order, so zeta comes out first. The solidus is written as \/, quote,
// backslash and newline are escaped, and the non-ASCII key and value are written as they are.
TEST(JsonCodingTest, EncodingKeepsMemberOrderAndEscapesTheSolidus) {
    OrderedJson value = OrderedJson::object();
    value["zeta"] = "a/b";
    value["alpha"] = "quote \" backslash \\ line\nbreak";
    value["mid"] = OrderedJson::array({1, 2.5, true, nullptr});
    value["é"] = "ü";
    const auto text = encodeJsonText(value);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(),
              "{\"zeta\":\"a\\/b\",\"alpha\":\"quote \\\" backslash \\\\ line\\nbreak\","
              "\"mid\":[1,2.5,true,null],\"é\":\"ü\"}");
}

// Each failure comes back as an error with a fixed description that tells a bad text apart from a
// bad key, rather than as partly written output.
TEST(JsonCodingTest, EncodingFailsCleanlyOnWhatJsonCannotHold) {
    struct Case {
        const char* name;
        OrderedJson value;
        const char* description;
    };
    const Case cases[] = {
        {"invalid UTF-8 text", OrderedJson{{"k", std::string("a\xFF")}}, "invalid UTF-8 in a text"},
        {"invalid UTF-8 key", OrderedJson{{std::string("\xC0\x80"), 1}}, "invalid UTF-8 in a key"},
        {"NaN", OrderedJson::array({std::nan("")}), "non-finite number"},
        {"infinity", OrderedJson{{"k", std::numeric_limits<double>::infinity()}},
         "non-finite number"},
    };
    for (const Case& c : cases) {
        const auto text = encodeJsonText(c.value);
        ASSERT_FALSE(text) << c.name;
        EXPECT_EQ(text.error().description, c.description) << c.name;
    }
}

// Only the first failing key is named: in the last case both type and data are wrong, but the
// description mentions type alone.
TEST(JsonCodingTest, ObjectReaderNamesTheFirstFailingKeyOnly) {
    struct Case {
        const char* text;
        const char* description;
    };
    const Case cases[] = {
        {"[]", "expected a JSON object"},
        {R"({"data":1})", "missing key \"type\""},
        {R"({"type":null})", "null value for key \"type\""},
        {R"({"type":1,"data":2})", "value of the wrong kind for key \"type\""},
    };
    for (const Case& c : cases) {
        const auto envelope = decodeUtilityEventEnvelope(c.text);
        ASSERT_FALSE(envelope) << c.text;
        EXPECT_EQ(envelope.error().description, c.description) << c.text;
    }
}

}  // namespace
}  // namespace quillmar
