/*
 * Checks JSONValue, which holds one JSON value of any kind and can be built in two ways: decoded
 * from a parsed tree or parsed straight from text. Both ways must give equal values, including for
 * duplicate keys. The value converts to nested std::any containers, dropping nulls, and encodes
 * back to text that decodes to an equal value.
 */
#include "json_value.hpp"

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <string>
#include <vector>

namespace quillmar {
namespace {

// Failures are recorded with EXPECT rather than ASSERT, and a default JSONValue is returned in
// their place, so the calling test carries on and reports its own mismatch.
JSONValue decodeText(std::string_view text) {
    const auto parsed = parseJsonText(text);
    EXPECT_TRUE(parsed) << text;
    const auto value = JSONValue::decodeJson(parsed.value());
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

// Every number becomes a double, so 1 and 1.0 decode to the same value. The kind is compared as
// well as the value so that each case checks which kind was chosen.
TEST(JSONValueTest, DecodesEachJsonKindAsItsOwnCase) {
    struct Case {
        const char* text;
        JSONValue expected;
    };
    const Case cases[] = {
        {"true", JSONValue(true)},
        {"false", JSONValue(false)},
        {"1", JSONValue(1.0)},
        {"1.0", JSONValue(1.0)},
        {"-2.5e3", JSONValue(-2500.0)},
        {"\"1\"", JSONValue("1")},
        {"null", JSONValue(nullptr)},
        {"[]", JSONValue(JSONValue::Array{})},
        {"{}", JSONValue(JSONValue::Object{})},
        {R"([1,null,"a"])", JSONValue(JSONValue::Array{1.0, nullptr, "a"})},
        {R"({"k":{"n":[true]}})",
         JSONValue(JSONValue::Object{
             {"k", JSONValue(JSONValue::Object{{"n", JSONValue(JSONValue::Array{true})}})}})},
    };
    for (const Case& c : cases) {
        const JSONValue value = decodeText(c.text);
        EXPECT_EQ(value, c.expected) << c.text;
        EXPECT_EQ(value.kind(), c.expected.kind()) << c.text;
    }
    EXPECT_EQ(decodeText("true").kind(), JSONValue::Kind::boolean);
    EXPECT_EQ(decodeText("1").kind(), JSONValue::Kind::number);
}

// Decoding the tree and parsing directly must agree for every text, including escapes, exponents
// and a repeated key.
TEST(JSONValueTest, BothParsersBuildTheSameValue) {
    const char* texts[] = {
        "0", "-1.25", "\"text\"", "null", "[[],{}]",
        R"({"b":[1,2,{"c":null}],"a":"x","dup":1,"dup":2})",
        R"([{"k":"\u00e9\n"},true,false,1e-7])",
    };
    for (const char* text : texts) {
        const auto viaTree = parseJsonText(text);
        const auto direct = parseJsonValueText(text);
        ASSERT_TRUE(viaTree && direct) << text;
        EXPECT_EQ(JSONValue::decodeJson(viaTree.value()), direct.value()) << text;
    }
    // A repeated key keeps its last value.
    EXPECT_EQ(*parseJsonValueText(R"({"dup":1,"dup":2})").value().objectValue(),
              (JSONValue::Object{{"dup", 2}}));
    // The direct parser refuses the same kinds of malformed text: empty input, a trailing comma, a
    // key with no value, and text after the value.
    for (const char* text : {"", "[1,]", "{\"a\"}", "[1] 2"}) {
        EXPECT_FALSE(parseJsonValueText(text)) << text;
    }
}

// Arrays become vector<any> and objects become map<string, any>, with numbers held as double. Null
// elements and members are dropped, so [1,null,"a"] gives two elements, and an object whose only
// member is null becomes an empty map rather than disappearing.
TEST(JSONValueTest, AnyValueDropsNullsAndKeepsEmptyContainers) {
    const auto array = decodeText(R"([1,null,"a"])").anyValue();
    ASSERT_TRUE(array);
    const auto& elements = std::any_cast<const std::vector<std::any>&>(*array);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(std::any_cast<double>(elements[0]), 1.0);
    EXPECT_EQ(std::any_cast<std::string>(elements[1]), "a");

    const auto object = decodeText(R"({"gone":null,"kept":2,"nested":{"x":null}})").anyValue();
    ASSERT_TRUE(object);
    const auto& members = std::any_cast<const std::map<std::string, std::any>&>(*object);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(std::any_cast<double>(members.at("kept")), 2.0);
    using AnyMap = std::map<std::string, std::any>;
    EXPECT_TRUE(std::any_cast<const AnyMap&>(members.at("nested")).empty());

    // A null at the top level gives no value at all, while an empty array is still a present,
    // empty vector.
    EXPECT_FALSE(JSONValue(nullptr).anyValue());
    EXPECT_TRUE(std::any_cast<const std::vector<std::any>&>(*decodeText("[]").anyValue()).empty());
    EXPECT_EQ(std::any_cast<std::string>(*JSONValue("t").anyValue()), "t");
    EXPECT_EQ(std::any_cast<bool>(*JSONValue(false).anyValue()), false);
}

// Whole numbers are written without a fraction, even at 9007199254740992, while 1e300 is written
// as 1e+300. Object keys come out sorted, a before b, whatever order they were given in, and every
// encoded text decodes back to an equal value.
TEST(JSONValueTest, EncodesWholeNumbersWithoutAFractionAndRoundTrips) {
    struct Case {
        JSONValue value;
        const char* text;
    };
    const Case cases[] = {
        {JSONValue(1.0), "1"},
        {JSONValue(-0.5), "-0.5"},
        {JSONValue(1e300), "1e+300"},
        {JSONValue(9007199254740992.0), "9007199254740992"},
        {JSONValue(JSONValue::Object{{"b", 2}, {"a", JSONValue(JSONValue::Array{"x/y", nullptr})}}),
         R"({"a":["x\/y",null],"b":2})"},
    };
    for (const Case& c : cases) {
        const auto text = encodeJsonText(c.value.encodeJson());
        ASSERT_TRUE(text) << c.text;
        EXPECT_EQ(text.value(), c.text);
        EXPECT_EQ(decodeText(text.value()), c.value) << c.text;
    }
}

}  // namespace
}  // namespace quillmar
