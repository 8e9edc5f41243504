/*
 * Checks decodeUtilityPayload, which turns an event's data into a typed record whether the data is
 * a JSON value or a string holding the JSON text, and decodeJsonText, which reads such text
 * directly. A record is produced only when every required member is present with the right type.
 * Unknown members are ignored, optional ones may be absent or null, and one bad element fails a
 * whole list. Nested events are decoded one level at a time, each level's data going back through
 * the same function, and bleAuthFailureCode maps a failure reason to a code.
 */
#include "utility_payloads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quillmar {
namespace {

// The data of an event as the dispatcher hands it over: decoded from the envelope's text.
JSONValue dataOf(std::string_view json) {
    // Parses the text and then converts it to a JSONValue. A parse failure is reported as a test
    // failure and yields a default JSONValue.
    const auto parsed = parseJsonText(json);
    EXPECT_TRUE(parsed) << json;
    return JSONValue::decodeJson(parsed.value()).value_or(JSONValue());
}

// The same data held as a string that contains the JSON text.
JSONValue stringHeld(std::string_view json) {
    // Wraps the text as a JSON string, the other form in which events carry their data.
    return JSONValue(std::string(json));
}

// id is spliced in as raw JSON, so cases can give it as any literal. extra goes just before the
// closing brace and must start with a comma.
std::string passText(std::string_view id, std::string_view extra = "") {
    return R"({"id":)" + std::string(id) +
           R"(,"uid":"u","name":"Mail","url":"https://mail.example","onlyble":false,)"
           R"("data":"U2FsdGVkX1+x","passtype":"password","passperiod":"30")" +
           std::string(extra) + "}";
}

TEST(UtilityPayloadsTest, ARecordDecodesAlikeFromAnObjectAndFromAStringHoldingIt) {
    for (const JSONValue& data :
         {dataOf(R"({"connected":true})"), stringHeld(R"({"connected":true})")}) {
        EXPECT_EQ(decodeUtilityPayload<ConnectionStatusPayload>(data),
                  ConnectionStatusPayload{.connected = true});
    }
    // Refused: a string in place of the bool, a missing or null member, a key that differs in
    // case, and data that is not an object. Each must fail in both forms.
    for (const char* bad : {R"({"connected":"true"})", "{}", R"({"connected":null})",
                            R"({"Connected":true})", "[true]", "true"}) {
        EXPECT_FALSE(decodeUtilityPayload<ConnectionStatusPayload>(dataOf(bad))) << bad;
        EXPECT_FALSE(decodeUtilityPayload<ConnectionStatusPayload>(stringHeld(bad))) << bad;
    }
    EXPECT_FALSE(decodeUtilityPayload<ConnectionStatusPayload>(stringHeld("not json")));
    // A value that cannot be written out as JSON fails like text that cannot be read.
    EXPECT_FALSE(decodeUtilityPayload<ConnectionStatusPayload>(
        JSONValue(JSONValue::Object{{"connected", true}, {"x", std::nan("")}})));
}

TEST(UtilityPayloadsTest, PassIdentitiesMustBeWholeNumbers) {
    struct Case {
        const char* id;
        std::optional<std::int64_t> expected;
    };
    // Whole numbers are accepted however they are written (7.0, 1e3, -3). A fraction, a quoted
    // number and null are refused.
    const Case cases[] = {{"7", 7},   {"7.0", 7},    {"7.5", std::nullopt}, {"\"7\"", std::nullopt},
                          {"-3", -3}, {"1e3", 1000}, {"null", std::nullopt}};
    for (const Case& c : cases) {
        const std::string list = "[" + passText(c.id) + "]";
        for (const JSONValue& data : {dataOf(list), stringHeld(list)}) {
            const auto passes = decodeUtilityPayload<std::vector<VanticReadPass>>(data);
            ASSERT_EQ(passes.has_value(), c.expected.has_value()) << c.id;
            if (passes) {
                ASSERT_EQ(passes->size(), 1u);
                EXPECT_EQ(passes->front().id, *c.expected) << c.id;
            }
        }
    }
    // Held as a string the number is read exactly; as an object it passed through a double.
    const std::string big = "[" + passText("9007199254740993") + "]";
    // The id is 2^53 + 1, which stays exact only in text. As a double it rounds to 2^53, or
    // 9007199254740992, which is the value the object path gives.
    EXPECT_EQ(decodeUtilityPayload<std::vector<VanticReadPass>>(stringHeld(big))->front().id,
              9007199254740993);
    EXPECT_EQ(decodeUtilityPayload<std::vector<VanticReadPass>>(dataOf(big))->front().id,
              9007199254740992);
}

TEST(UtilityPayloadsTest, OneBadPassDropsTheWholeList) {
    const std::string good = passText("1");
    const std::string withoutPeriod =
        R"({"id":2,"uid":"u","name":"n","url":"x","onlyble":false,"data":"d","passtype":"p"})";
    // The second pass carries a member the record does not know, and that member is ignored.
    const auto complete = decodeUtilityPayload<FirstThreeCredentialsResponse>(
        dataOf(R"({"credentials":[)" + good + "," + passText("2", R"(,"extra":[1,2])") + "]}"));
    ASSERT_TRUE(complete);
    ASSERT_EQ(complete->credentials.size(), 2u);
    EXPECT_EQ(complete->credentials[0], (VanticReadPass{.id = 1,
                                                        .uid = "u",
                                                        .name = "Mail",
                                                        .url = "https://mail.example",
                                                        .onlyble = false,
                                                        .data = "U2FsdGVkX1+x",
                                                        .passtype = "password",
                                                        .passperiod = "30"}));
    // A second element without passperiod, or a null element, fails the whole response; the bad
    // pass is not just dropped.
    EXPECT_FALSE(decodeUtilityPayload<FirstThreeCredentialsResponse>(
        dataOf(R"({"credentials":[)" + good + "," + withoutPeriod + "]}")));
    EXPECT_FALSE(decodeUtilityPayload<FirstThreeCredentialsResponse>(
        dataOf(R"({"credentials":[)" + good + ",null]}")));
    // An empty list is accepted, but a response without the list is refused.
    EXPECT_TRUE(
        decodeUtilityPayload<FirstThreeCredentialsResponse>(dataOf(R"({"credentials":[]})")));
    EXPECT_FALSE(decodeUtilityPayload<FirstThreeCredentialsResponse>(dataOf("{}")));
}

TEST(UtilityPayloadsTest, OptionalMembersAcceptAbsenceAndNull) {
    EXPECT_EQ(decodeUtilityPayload<MacAddCredentialResultResponse>(dataOf(R"({"success":false})")),
              MacAddCredentialResultResponse{.success = false});
    EXPECT_EQ(decodeUtilityPayload<MacAddCredentialResultResponse>(
                  dataOf(R"({"success":false,"code":null})")),
              MacAddCredentialResultResponse{.success = false});
    EXPECT_EQ(decodeUtilityPayload<MacAddCredentialResultResponse>(
                  dataOf(R"({"success":false,"code":"A-017"})"))
                  ->code,
              "A-017");
    // A code that is present but of the wrong type is still refused.
    EXPECT_FALSE(decodeUtilityPayload<MacAddCredentialResultResponse>(
        dataOf(R"({"success":false,"code":17})")));
    // Records whose members are all optional decode from an empty object to their default values.
    EXPECT_EQ(decodeUtilityPayload<CurrentTabInfo>(dataOf("{}")), CurrentTabInfo{});
    EXPECT_EQ(decodeUtilityPayload<AppDataData>(dataOf(R"({"mobileno":"+1","pass":null})")),
              AppDataData{.mobileno = "+1"});
    EXPECT_EQ(decodeJsonText<MainResponse>(R"({"success":true,"error":null,"details":null})"),
              MainResponse{.success = true});
    EXPECT_EQ(decodeJsonText<MainResponse>(R"({"success":false,"error":"Failed to start"})"),
              (MainResponse{.success = false, .error = "Failed to start"}));
    EXPECT_EQ(decodeUtilityPayload<PersonalInfoResponse>(dataOf("{}")), PersonalInfoResponse{});
}

TEST(UtilityPayloadsTest, WireKeysStaySpeltAsTheDesktopAppSendsThem) {
    // Each record accepts only its own spelling of the first-message key, 'blefirtstmsg' in one
    // and 'blefirstmsg' in the other. Swapping the spellings fails.
    EXPECT_EQ(decodeUtilityPayload<BleFirstMessagePayload>(dataOf(R"({"blefirtstmsg":true})")),
              BleFirstMessagePayload{.blefirtstmsg = true});
    EXPECT_FALSE(decodeUtilityPayload<BleFirstMessagePayload>(dataOf(R"({"blefirstmsg":true})")));
    EXPECT_EQ(decodeUtilityPayload<BleConnectionStatusResponse>(
                  dataOf(R"({"is_connected":true,"device_name":"Key","blefirstmsg":true})")),
              (BleConnectionStatusResponse{
                  .is_connected = true, .device_name = "Key", .blefirstmsg = true}));
    EXPECT_FALSE(decodeUtilityPayload<BleConnectionStatusResponse>(
        dataOf(R"({"is_connected":true,"device_name":"Key","blefirtstmsg":true})")));
    // Snake-case wire keys fill camel-case fields, and the camel-case keys themselves are refused.
    EXPECT_EQ(decodeUtilityPayload<DeviceConnectionData>(
                  dataOf(R"({"is_connected":true,"device_name":"Key"})")),
              (DeviceConnectionData{.isConnected = true, .deviceName = "Key"}));
    EXPECT_FALSE(decodeUtilityPayload<DeviceConnectionData>(
        dataOf(R"({"isConnected":true,"deviceName":"Key"})")));
}

TEST(UtilityPayloadsTest, NestedEventsDecodeLevelByLevel) {
    // The inner data arrives as a string holding JSON, the outer record as an object.
    const std::string inner = R"({"weburl":"https://a.example","passes":[)" + passText("4") +
                              R"(],"clientid":"c1","mapping":{"k":[1]},"instance_id":"i-9"})";
    // The inner data is a string member, so the decoded event keeps it as a JSON value that holds
    // text, and the second decode reads that text.
    const Json outer = {
        {"purpose", "urldetectedpass"}, {"model", "Pass"}, {"result", "ok"}, {"data", inner}};
    const JSONValue envelopeData = dataOf(outer.dump());
    const auto event = decodeUtilityPayload<DbEventResponse>(envelopeData);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->purpose, "urldetectedpass");
    ASSERT_TRUE(event->data);
    const auto details = decodeUtilityPayload<UrlDetectedDetails>(*event->data);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->weburl, "https://a.example");
    ASSERT_EQ(details->passes.size(), 1u);
    EXPECT_EQ(details->passes[0].id, 4);
    // tabid is absent from the inner text, so it stays empty.
    EXPECT_EQ(details->tabid, std::nullopt);
    EXPECT_EQ(details->instance_id, "i-9");
    // Numbers in free-form members come back as doubles, so the mapping is compared against 1.0.
    EXPECT_EQ(details->mapping,
              JSONValue(JSONValue::Object{{"k", JSONValue(JSONValue::Array{1.0})}}));

    const auto auth = decodeUtilityPayload<GeneralEventResponse>(dataOf(
        R"({"type":"authdone","data":{"authdone":{"mkey":true,"ble":false,"bletime":null}}})"));
    ASSERT_TRUE(auth && auth->data);
    const AuthDonePayload expected{.authdone = {.mkey = true, .ble = false}};
    EXPECT_EQ(decodeUtilityPayload<AuthDonePayload>(*auth->data), expected);
    // Without ble the payload is refused, while the null bletime above was accepted.
    EXPECT_FALSE(decodeUtilityPayload<AuthDonePayload>(dataOf(R"({"authdone":{"mkey":true}})")));
}

TEST(UtilityPayloadsTest, PersonalInformationArrivesAsAVaultItem) {
    const char* item =
        R"({"version":2,"uid":"p-1","name":"Me","typeofmaindata":"personal_information",)"
        R"("fields":"U2FsdGVkX1+f","onlyble":false,"createdate":"c","updatedate":"u"})";
    // The item arrives nested under personal_info and is decoded as a vault item in a second step,
    // with its type given as text on the wire.
    const auto response = decodeUtilityPayload<PersonalInfoResponse>(
        dataOf(std::string(R"({"personal_info":)") + item + "}"));
    ASSERT_TRUE(response && response->personal_info);
    const auto record = decodeUtilityPayload<UsableMainDataType>(*response->personal_info);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->typeofmaindata, TypesMainDataV1::personal_information);
    EXPECT_EQ(record->version, 2);
}

TEST(UtilityPayloadsTest, BleAuthFailureCodeTrimsAllWhiteSpaceAndIgnoresCase) {
    struct Case {
        std::optional<std::string> reason;
        const char* code;
    };
    // Reasons are trimmed of white space at both ends, including Unicode spaces and line or
    // paragraph separators, and then compared without regard to case. Nothing else is removed, so
    // an inner space, a trailing full stop or a zero-width space leaves no match. A missing, empty
    // or unknown reason gives B-001.
    const Case cases[] = {
        {std::nullopt, "B-001"},
        {"", "B-001"},
        {"WrongFinger", "B-001"},
        {"fingernotmatched", "B-001"},
        {" NoFinger\n", "B-002"},
        {"\t\r\nnofinger\r\n", "B-002"},
        {"\u00A0nofinger\u00A0", "B-002"},
        {"\u3000nofinger\u2028", "B-002"},
        {"\u2003\u202Fnofinger\u0085\u2029", "B-002"},
        {"no finger", "B-001"},
        {"nofinger.", "B-001"},
        {"\u200Bnofinger", "B-001"},  // a zero-width space is not white space
        {"failedToWrite", "B-003"},
        {"DuplicateFinger", "B-004"},
        {"duplicateid", "B-004"},
        {"INVALIDID", "B-004"},
        {"slotsfull", "B-004"},
        {"DeViCeBuSy", "C-001"},
        {"\u00A0devicebusy\n", "C-001"},
        {"timeout", "B-001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bleAuthFailureCode(c.reason), c.code) << c.reason.value_or("<none>");
    }
}

}  // namespace
}  // namespace quillmar
