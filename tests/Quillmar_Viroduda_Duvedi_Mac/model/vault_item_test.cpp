/*
 * Tests JSON decoding and encoding of vault items in two shapes. In UsableMainDataType, fields
 * stays a string; in MainDataType, fields is decoded into the field set that the typeofmaindata
 * kind names. Each test starts from kItemText or mainDataText and changes one member, so a failure
 * points at that member. Decoding is strict: every key must be present, non-null and of its own
 * kind, and unknown keys are dropped. Encoding writes keys in a fixed order, and equality and
 * hashing are checked so that items can be kept in unordered sets.
 */
#include "vault_item.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "json_coding.hpp"

namespace quillmar {
namespace {

// The keys appear in the order the encoder writes them, which lets the round-trip test compare the
// encoded text with this string exactly.
const char* const kItemText =
    R"({"version":1,"uid":"u-1","name":"Mail","typeofmaindata":"credentials",)"
    R"("fields":"U2FsdGVkX1-abc","onlyble":false,"createdate":"2024-01-02 10:00:00",)"
    R"("updatedate":"2024-01-03 11:00:00"})";

// The fixture is parsed afresh on every call, so each case edits its own copy.
Json itemJson() {
    return parseJsonText(kItemText).value();
}

// A failed decode is recorded as a test failure, but a default item is still returned so that the
// caller's field checks run and report as well.
UsableMainDataType decodedItem(const Json& json) {
    const auto item = decodeJsonValue<UsableMainDataType>(json);
    EXPECT_TRUE(item);
    return item.value_or(UsableMainDataType{});
}

TEST(UsableMainDataTypeTest, DecodesEveryMemberOfTheKeyTable) {
    const UsableMainDataType item = decodedItem(itemJson());
    EXPECT_EQ(item.version, 1);
    EXPECT_EQ(item.uid, "u-1");
    // id() gives the uid.
    EXPECT_EQ(item.id(), "u-1");
    EXPECT_EQ(item.name, "Mail");
    EXPECT_EQ(item.typeofmaindata, TypesMainDataV1::credentials);
    EXPECT_EQ(item.fields, "U2FsdGVkX1-abc");
    EXPECT_FALSE(item.onlyble);
    EXPECT_EQ(item.createdate, "2024-01-02 10:00:00");
    EXPECT_EQ(item.updatedate, "2024-01-03 11:00:00");
}

// For each key, three changes are made, each on a fresh copy: the key is removed, set to null, or
// given a value of the wrong kind. All three must make decoding fail.
TEST(UsableMainDataTypeTest, EveryKeyIsRequiredAndOfItsOwnKind) {
    struct Case {
        const char* key;
        Json wrongKind;
    };
    // The wrong kinds include near misses: "1" as text for an integer, 7.5 for an integer,
    // "Credentials" with a capital, and 0 or "false" for a bool.
    const Case cases[] = {
        {"version", "1"},
        {"version", 7.5},
        {"uid", 1},
        {"name", false},
        {"typeofmaindata", "Credentials"},
        {"typeofmaindata", 0},
        {"fields", Json::object()},
        {"onlyble", "false"},
        {"onlyble", 0},
        {"createdate", Json::array()},
        {"updatedate", 20240103},
    };
    for (const Case& c : cases) {
        Json missing = itemJson();
        missing.erase(c.key);
        EXPECT_FALSE(decodeJsonValue<UsableMainDataType>(missing)) << "without " << c.key;
        Json null = itemJson();
        null[c.key] = nullptr;
        EXPECT_FALSE(decodeJsonValue<UsableMainDataType>(null)) << c.key << " null";
        Json wrong = itemJson();
        wrong[c.key] = c.wrongKind;
        EXPECT_FALSE(decodeJsonValue<UsableMainDataType>(wrong)) << c.key << " " << c.wrongKind;
    }
    // A float with no fractional part is accepted as an integer, so 7.0 decodes to version 7 while
    // 7.5 above is refused.
    Json wholeFloat = itemJson();
    wholeFloat["version"] = 7.0;
    EXPECT_EQ(decodedItem(wholeFloat).version, 7);
}

TEST(UsableMainDataTypeTest, KindsMatchTheirRawValuesExactly) {
    // Every kind's raw value decodes back to that same kind.
    for (const TypesMainDataV1 kind : kAllTypesMainDataV1) {
        Json json = itemJson();
        json["typeofmaindata"] = std::string(rawValue(kind));
        EXPECT_EQ(decodedItem(json).typeofmaindata, kind);
    }
    // Kind lookup is exact, with no case folding, no space standing in for the underscore, and no
    // trimming.
    for (const char* text : {"Address", "CREDIT_CARDS", "personal information", " address", ""}) {
        EXPECT_FALSE(lookupTypesMainDataV1(text)) << text;
    }
}

// The unknown "extra" member is lost on decode, so encoding the decoded item yields kItemText byte
// for byte.
TEST(UsableMainDataTypeTest, RoundTripsWithExactKeyOrderAndDropsUnknownMembers) {
    Json json = itemJson();
    json["extra"] = "dropped";
    const auto text = encodeJsonTextOf(decodedItem(json));
    ASSERT_TRUE(text);
    // The same text as the input, without the unknown member and with "/" escaped (none here).
    EXPECT_EQ(text.value(), kItemText);
}

// later differs only in updatedate, and otherKind differs only in typeofmaindata. The set gets
// four insertions but holds 3 items, because the second copy of item equals the first and hashes
// the same.
TEST(UsableMainDataTypeTest, EqualityAndHashCoverEveryField) {
    const UsableMainDataType item = decodedItem(itemJson());
    UsableMainDataType later = item;
    later.updatedate = "2024-05-05 00:00:00";
    EXPECT_EQ(item, UsableMainDataType(item));
    EXPECT_NE(item, later);
    UsableMainDataType otherKind = item;
    otherKind.typeofmaindata = TypesMainDataV1::address;
    EXPECT_NE(item, otherKind);
    const std::unordered_set<UsableMainDataType> set = {item, later, otherKind, item};
    EXPECT_EQ(set.size(), 3u);
}

// This credentials field set is also used as the wrong payload for the address and
// personal_information kinds.
const char* const kCredentialsFields =
    R"({"website":"https://mail.example","servicename":"Mail","onlyble":true,)"
    R"("additionalFields":{"username":"ann","password":"pw"}})";

// The fields text is spliced in without quotes, so it becomes a nested JSON value rather than a
// string.
std::string mainDataText(std::string_view kind, std::string_view fields) {
    return R"({"version":1,"uid":"u-2","name":"N","typeofmaindata":")" + std::string(kind) +
           R"(","fields":)" + std::string(fields) +
           R"(,"onlyble":false,"createdate":"c","updatedate":"u"})";
}

// Decoding succeeds only when the field set fits the kind. A credentials set under address fails,
// a lower-case cardtype "debit" fails while "Debit" passes, and fields given as a JSON string or
// as null are refused.
TEST(MainDataTypeTest, ReadsTheFieldSetThatTheKindNames) {
    struct Case {
        const char* kind;
        const char* fields;
        bool decodes;
    };
    const Case cases[] = {
        {"credentials", kCredentialsFields, true},
        {"address",
         R"({"name":"n","line1":"1","line2":"2","line3":"3","city":"c","state":"s","zipcode":"z","country":"k"})",
         true},
        {"address", kCredentialsFields, false},
        {"credit_cards",
         R"({"cardholdername":"A","cardtype":"Debit","cardnumber":"4","expirydate":"1/30","cvv":"1"})",
         true},
        {"credit_cards",
         R"({"cardholdername":"A","cardtype":"debit","cardnumber":"4","expirydate":"1/30","cvv":"1"})",
         false},
        {"personal_information", R"({"name":"n","email":"e","phone":"p","additionalFields":{}})",
         true},
        {"personal_information", kCredentialsFields, false},
        {"credentials", R"("{\"website\":\"w\"}")", false},
        {"credentials", "null", false},
    };
    for (const Case& c : cases) {
        const auto item = decodeJsonText<MainDataType>(mainDataText(c.kind, c.fields));
        EXPECT_EQ(item.has_value(), c.decodes) << c.kind << " " << c.fields;
    }
    // A decoded card holds the CreditCardsFieldsV1 alternative, and std::get would throw if
    // another alternative had been chosen.
    const auto card = decodeJsonText<MainDataType>(mainDataText(
        "credit_cards",
        R"({"cardholdername":"A","cardtype":"Prepaid","cardnumber":"4","expirydate":"1/30","cvv":"1"})"));
    ASSERT_TRUE(card);
    EXPECT_EQ(std::get<CreditCardsFieldsV1>(card->fields).cardtype, CardTypeV1::Prepaid);
}

// The encoder writes fields last, after updatedate, and unlike kItemText it nests fields as an
// object. additionalFields come out in key order, password before username. "/" is escaped as
// "\/", the quote in p"w is escaped, and an empty additionalUrls is written as [].
TEST(MainDataTypeTest, WritesFieldsLastAsANestedObjectAndRoundTrips) {
    const MainDataType item{
        .version = 1,
        .uid = "u-3",
        .name = "Mail",
        .typeofmaindata = TypesMainDataV1::credentials,
        .fields =
            CredentialsFieldsV1{
                .website = "https://mail.example/login",
                .servicename = "Mail",
                .onlyble = false,
                .additionalFields = {{"username", "ann"}, {"password", "p\"w"}},
                .additionalUrls = std::vector<std::string>{},
            },
        .onlyble = false,
        .createdate = "2024-01-02T10:00:00Z",
        .updatedate = "2024-01-02T10:00:00Z",
    };
    const auto text = encodeJsonTextOf(item);
    ASSERT_TRUE(text);
    EXPECT_EQ(
        text.value(),
        R"({"version":1,"uid":"u-3","name":"Mail","typeofmaindata":"credentials",)"
        R"("onlyble":false,"createdate":"2024-01-02T10:00:00Z",)"
        R"("updatedate":"2024-01-02T10:00:00Z","fields":{"website":"https:\/\/mail.example\/login",)"
        R"("servicename":"Mail","onlyble":false,)"
        R"("additionalFields":{"password":"p\"w","username":"ann"},"additionalUrls":[]}})");
    // Decoding the encoded text gives back an item equal to the original, fields included.
    EXPECT_EQ(decodeJsonText<MainDataType>(text.value()), item);
}

}  // namespace
}  // namespace quillmar
