/*
 * Checks that the vault item field sets, card types and session records decode only from complete
 * JSON with the exact member names and kinds, and that encoding writes their members back in a
 * fixed order. The credential tests share two helpers: one builds a complete credentials text
 * around a given additionalFields value, the other flattens display rows into title and data
 * pairs. These tests also pin down how display rows are picked and ordered from additionalFields,
 * and that each call makes fresh row identities.
 */
#include "field_sets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "session_records.hpp"

namespace quillmar {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// The argument is spliced in as raw JSON text and is not quoted, so callers can pass an object, a
// list, null or any other value to see how additionalFields is judged.
std::string credentialsText(std::string_view additionalFields) {
    return R"({"website":"https://a.example","servicename":"A","onlyble":false,"additionalFields":)" +
           std::string(additionalFields) + "}";
}

// Only title and data are kept, so comparing the rows ignores the id that displayFields gives each
// row anew on every call.
Rows rowsOf(const std::vector<FieldItem>& items) {
    Rows rows;
    for (const FieldItem& item : items) {
        rows.emplace_back(item.title, item.data);
    }
    return rows;
}

// Each case differs from a complete text by one thing: additionalFields is required and must be an
// object, keys are case-sensitive, each member must have its own JSON kind, and every entry of
// additionalUrls must be a string.
TEST(CredentialsFieldsV1Test, RequiredAndOptionalMembers) {
    struct Case {
        const char* name;
        std::string text;
        bool decodes;
    };
    const Case cases[] = {
        {"complete", credentialsText("{}"), true},
        {"no additionalFields", R"({"website":"w","servicename":"s","onlyble":false})", false},
        {"additionalFields null", credentialsText("null"), false},
        {"additionalFields a list", credentialsText("[]"), false},
        {"no website", R"({"servicename":"s","onlyble":false,"additionalFields":{}})", false},
        {"servicename a number",
         R"({"website":"w","servicename":1,"onlyble":false,"additionalFields":{}})", false},
        {"onlyble as text",
         R"({"website":"w","servicename":"s","onlyble":"false","additionalFields":{}})", false},
        {"website with capital",
         R"({"Website":"w","servicename":"s","onlyble":false,"additionalFields":{}})", false},
        {"additionalUrls with a number",
         R"({"website":"w","servicename":"s","onlyble":false,"additionalFields":{},"additionalUrls":[1]})",
         false},
        {"not JSON", "website=w", false},
        {"encrypted text", "U2FsdGVkX19zYWx0c2FsdN0dAKT3xOgDeEe6xNRUYGk=", false},
    };
    // The case name is streamed into the failure message so a failing row can be told apart from
    // the others.
    for (const Case& c : cases) {
        EXPECT_EQ(CredentialsFieldsV1::fromJson(c.text).has_value(), c.decodes) << c.name;
    }
}

// The loop covers both an absent additionalUrls and an explicit null; either gives no list.
TEST(CredentialsFieldsV1Test, AbsentOrNullAdditionalUrlsGiveNoneAndAreNotWritten) {
    for (const char* urls : {"", R"(,"additionalUrls":null)"}) {
        const auto fields = CredentialsFieldsV1::fromJson(
            R"({"website":"w","servicename":"s","onlyble":true,"additionalFields":{})" +
            std::string(urls) + "}");
        ASSERT_TRUE(fields) << urls;
        EXPECT_FALSE(fields->additionalUrls);
        // Re-encoding leaves additionalUrls out entirely rather than writing null, and writes the
        // four members in the order website, servicename, onlyble, additionalFields.
        EXPECT_EQ(encodeJsonTextOf(*fields).value(),
                  R"({"website":"w","servicename":"s","onlyble":true,"additionalFields":{}})");
    }
    const auto withUrls = CredentialsFieldsV1::fromJson(
        R"({"website":"w","servicename":"s","onlyble":true,"additionalFields":{},"additionalUrls":["https://b.example"]})");
    ASSERT_TRUE(withUrls);
    EXPECT_EQ(withUrls->additionalUrls, std::vector<std::string>{"https://b.example"});
}

// Only string values become rows, and an empty string still counts. The exact key username comes
// first, then password, then the other keys in byte order, so Alpha sorts before zeta. Keys that
// differ from username or password only in case, such as Username or PassWord, are dropped rather
// than listed as other texts.
TEST(CredentialsFieldsV1Test, DisplayFieldsPutUserNameThenPasswordThenOtherTexts) {
    struct Case {
        const char* additionalFields;
        Rows expected;
    };
    const Case cases[] = {
        {"{}", {}},
        {R"({"password":"pw","username":"ann","site":"x"})",
         {{"username", "ann"}, {"password", "pw"}, {"site", "x"}}},
        {R"({"Username":"ann"})", {}},
        {R"({"USERNAME":"a","PassWord":"b","password":"pw"})", {{"password", "pw"}}},
        {R"({"pin":1234,"note":"","flag":true,"list":["x"],"map":{"a":"b"},"gone":null})",
         {{"note", ""}}},
        {R"({"username":7,"password":"","zeta":"z","Alpha":"A"})",
         {{"password", ""}, {"Alpha", "A"}, {"zeta", "z"}}},
        {R"({"e-mail":"ann@example.com","username":"ann"})",
         {{"username", "ann"}, {"e-mail", "ann@example.com"}}},
    };
    for (const Case& c : cases) {
        const auto fields = CredentialsFieldsV1::fromJson(credentialsText(c.additionalFields));
        ASSERT_TRUE(fields) << c.additionalFields;
        EXPECT_EQ(rowsOf(fields->displayFields()), c.expected) << c.additionalFields;
    }
}

// The two calls compare equal while their ids differ, which shows that row equality leaves the id
// out.
TEST(CredentialsFieldsV1Test, EveryCallMakesRowsWithNewIdentities) {
    const auto fields =
        CredentialsFieldsV1::fromJson(credentialsText(R"({"username":"ann","password":"pw"})"));
    ASSERT_TRUE(fields);
    const auto first = fields->displayFields();
    const auto second = fields->displayFields();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_NE(first[0].id, first[1].id);
}

// Each known type must come back from its own raw value. The lookup matches exactly, so lower
// case, all capitals, a trailing space, an unknown word and the empty text all give nothing.
TEST(FieldSetsTest, CardTypesMatchTheirCapitalisedRawValuesOnly) {
    for (const CardTypeV1 type : kAllCardTypes) {
        EXPECT_EQ(lookupCardTypeV1(rawValue(type)), type);
    }
    for (const char* text : {"credit", "DEBIT", "prepaid ", "Gift", ""}) {
        EXPECT_FALSE(lookupCardTypeV1(text)) << text;
    }
}

// Name, email, phone and additionalFields must all be present, with phone a string and
// additionalFields an object; a null or numeric phone, a missing object, empty text and a
// top-level list are all refused.
TEST(FieldSetsTest, PersonalInfoNeedsAllFourMembers) {
    const auto info = PersonalInfoFieldsV1::fromJson(
        R"({"name":"Ann","email":"ann@example.com","phone":"+1 555","additionalFields":{"city":"Oslo"}})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Ann");
    EXPECT_EQ(info->phone, "+1 555");
    EXPECT_EQ(info->additionalFields.at("city"), JSONValue("Oslo"));
    for (const char* text :
         {R"({"name":"Ann","email":"e","additionalFields":{}})",
          R"({"name":"Ann","email":"e","phone":null,"additionalFields":{}})",
          R"({"name":"Ann","email":"e","phone":"p"})",
          R"({"name":"Ann","email":"e","phone":5,"additionalFields":{}})", "", "[]"}) {
        EXPECT_FALSE(PersonalInfoFieldsV1::fromJson(text)) << text;
    }
    const auto text = encodeJsonTextOf(*info);
    ASSERT_TRUE(text);
    // Encoding writes the members in the order name, email, phone, additionalFields, which
    // reproduces the input byte for byte.
    EXPECT_EQ(
        text.value(),
        R"({"name":"Ann","email":"ann@example.com","phone":"+1 555","additionalFields":{"city":"Oslo"}})");
}

// Every line is required even when it is empty: the complete text round-trips unchanged, and
// leaving out line3 alone is enough to refuse the text.
TEST(FieldSetsTest, AddressNeedsEveryLine) {
    const std::string complete =
        R"({"name":"n","line1":"1","line2":"","line3":"","city":"c","state":"s","zipcode":"z","country":"k"})";
    const auto address = decodeJsonText<AddressFieldsV1>(complete);
    ASSERT_TRUE(address);
    EXPECT_EQ(encodeJsonTextOf(*address).value(), complete);
    EXPECT_FALSE(decodeJsonText<AddressFieldsV1>(
        R"({"name":"n","line1":"1","line2":"","city":"c","state":"s","zipcode":"z","country":"k"})"));
}

// The id is written as its uuid string and the url with its solidus escaped. createdAt is written
// as whole seconds past 978307200, so a time 10 seconds later encodes as 10, and decoding that
// text gives back an equal credential.
TEST(SessionRecordsTest, CredentialRoundTripsAndLeavesOutAbsentTexts) {
    const Credential credential{
        .title = "Mail",
        .username = "ann",
        .password = "pw",
        .url = "https://mail.example",
        .createdAt = std::chrono::system_clock::time_point(std::chrono::seconds(978307200 + 10)),
    };
    const auto text = encodeJsonTextOf(credential);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), R"({"id":")" + credential.id.uuidString() +
                                R"(","title":"Mail","username":"ann","password":"pw",)"
                                R"("url":"https:\/\/mail.example","createdAt":10})");
    EXPECT_EQ(decodeJsonText<Credential>(text.value()), credential);
    // Two default-built credentials get different ids, so each new credential has an identity of
    // its own.
    EXPECT_NE(Credential{}.id, Credential{}.id);
    EXPECT_FALSE(decodeJsonText<Credential>(
        R"({"id":"not-a-uuid","title":"t","username":"u","password":"p","createdAt":0})"));
    // UserDetails needs deviceId as well as name and email.
    EXPECT_FALSE(decodeJsonText<UserDetails>(R"({"name":"n","email":"e"})"));
    EXPECT_TRUE(decodeJsonText<UserDetails>(R"({"name":"n","email":"e","deviceId":"d"})"));
}

}  // namespace
}  // namespace quillmar
