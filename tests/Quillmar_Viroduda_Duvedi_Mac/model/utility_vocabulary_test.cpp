/*
 * Tests the lookups that turn wire text into enum members, the decoder for the event envelope, and
 * the Unicode lower-casing those lookups rely on. Top-level event types and request types must
 * match their raw text byte for byte and round-trip through rawValue. The sub-kinds (db purpose,
 * db model, general, button, bluetooth) are matched after full Unicode lower-casing but with no
 * trimming. Some lookups return nullopt for unknown text, while others fall back to an `other`
 * member, and the tests pin which lookup does which.
 */
#include "utility_vocabulary.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "unicode_text.hpp"

namespace quillmar {
namespace {

// Each case pairs a text with its expected result, where nullopt means the lookup must refuse the
// text. Cases that do match also check that rawValue gives back the same text, which keeps the
// table and the lookup inverse to each other.
TEST(UtilityVocabularyTest, EventTypesMatchExactly) {
    struct Case {
        const char* text;
        std::optional<UtilityEventType> expected;
    };
    // The negative cases show that top-level matching does no case folding and no trimming. For
    // example, "db-event" matches, but "DB-EVENT", "DbEvent" and "dbEvent" all fail, and so do a
    // leading space and a trailing newline.
    const Case cases[] = {
        {"bluetoothevent", UtilityEventType::bluetoothEvent},
        {"db-event", UtilityEventType::dbEvent},
        {"urldetectedpass", UtilityEventType::urlDetectedPass},
        {"generalevent", UtilityEventType::generalEvent},
        {"utilitybuttonevent", UtilityEventType::utilityButtonEvent},
        {"connection", UtilityEventType::connection},
        {"macauthappdata", UtilityEventType::macAuthAppData},
        {"macfirstthreecredentials", UtilityEventType::macFirstThreeCredentials},
        {"macbleconnectionstatus", UtilityEventType::macBleConnectionStatus},
        {"macpersonalinfo", UtilityEventType::macPersonalInfo},
        {"macaddcredentialresult", UtilityEventType::macAddCredentialResult},
        {"chrome-session-closed", UtilityEventType::chromeSessionClosed},
        {"DB-EVENT", std::nullopt},
        {"DbEvent", std::nullopt},
        {"Connection", std::nullopt},
        {" connection", std::nullopt},
        {"connection\n", std::nullopt},
        {"dbEvent", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookupUtilityEventType(c.text), c.expected) << c.text;
        if (c.expected) {
            // This check runs only for matched cases, so that together with the lookup it proves
            // the round trip in both directions.
            EXPECT_EQ(rawValue(*c.expected), c.text);
        }
    }
}

// Sub-kind lookups lower-case their input first, so "DELETE" reaches deletePass. Spaces are kept,
// so a leading space or one inside the word still fails.
TEST(UtilityVocabularyTest, SubKindsMatchAfterLowerCasingWithoutTrimming) {
    EXPECT_EQ(lookupDbEventPurpose("ReadFirstThree"), DbEventPurpose::readFirstThree);
    EXPECT_EQ(lookupDbEventPurpose("DELETE"), DbEventPurpose::deletePass);
    EXPECT_EQ(lookupDbEventPurpose("PersonalInfoUpdate"), DbEventPurpose::personalInfoUpdate);
    // U+212A KELVIN SIGN lower-cases to a plain k.
    EXPECT_EQ(lookupDbEventPurpose("bul\u212Aadd"), DbEventPurpose::bulkAdd);
    // This fails because the space survives lower-casing and no purpose text contains one.
    EXPECT_EQ(lookupDbEventPurpose("read first"), std::nullopt);
    EXPECT_EQ(lookupDbEventPurpose(" delete"), std::nullopt);

    // The model lookup never gives nullopt: unknown text, including the empty string, maps to
    // other. "Passes" shows that the match is on the whole text, not on a prefix.
    EXPECT_EQ(lookupDbEventModel("pass"), DbEventModel::pass);
    EXPECT_EQ(lookupDbEventModel("PASS"), DbEventModel::pass);
    EXPECT_EQ(lookupDbEventModel("appdata"), DbEventModel::appData);
    EXPECT_EQ(lookupDbEventModel("PERSONALINFO"), DbEventModel::personalInfo);
    EXPECT_EQ(lookupDbEventModel("Passes"), DbEventModel::other);
    EXPECT_EQ(lookupDbEventModel(""), DbEventModel::other);

    EXPECT_EQ(lookupGeneralEventType("InitDone"), GeneralEventType::initDone);
    EXPECT_EQ(lookupGeneralEventType("INITDONE"), GeneralEventType::initDone);
    EXPECT_EQ(lookupGeneralEventType(" initdone"), std::nullopt);
    EXPECT_EQ(lookupGeneralEventType("LogOut"), GeneralEventType::logout);
    // I with dot above lower-cases to i and a combining dot, so it does not become "initdone".
    EXPECT_EQ(lookupGeneralEventType("\u0130nitdone"), std::nullopt);

    // The button lookup gives nullopt for unknown text, and "tabinfo" fails because only the whole
    // lower-cased name matches.
    EXPECT_EQ(lookupUtilityButtonEventType("CurrentTabInfo"),
              UtilityButtonEventType::currentTabInfo);
    EXPECT_EQ(lookupUtilityButtonEventType("utilityFormWindowClosed"),
              UtilityButtonEventType::utilityFormWindowClosed);
    EXPECT_EQ(lookupUtilityButtonEventType("tabinfo"), std::nullopt);

    // Three spellings that lower-case to the same text all land on the same member.
    for (const char* text : {"DeviceConnected", "deviceconnected", "DEVICECONNECTED"}) {
        EXPECT_EQ(lookupBluetoothEventType(text), BluetoothEventType::deviceConnected) << text;
    }
    EXPECT_EQ(lookupBluetoothEventType("DEVICEDISCONNECTED"),
              BluetoothEventType::deviceDisconnected);
    EXPECT_EQ(lookupBluetoothEventType("BleFirstMessage"), BluetoothEventType::bleFirstMessage);
    EXPECT_EQ(lookupBluetoothEventType("AuthResponse"), BluetoothEventType::authResponse);
    EXPECT_EQ(lookupBluetoothEventType("commandError"), BluetoothEventType::commandError);
    EXPECT_EQ(lookupBluetoothEventType("DeviceBusy"), BluetoothEventType::deviceBusy);
    // Like the model lookup, the bluetooth lookup falls back to other instead of nullopt. The
    // trailing space in "deviceConnected " shows that input is not trimmed.
    EXPECT_EQ(lookupBluetoothEventType("devicefound"), BluetoothEventType::other);
    EXPECT_EQ(lookupBluetoothEventType("deviceConnected "), BluetoothEventType::other);
}

// The size assertion stops the test whenever the table gains or loses a member, so that a new
// request kind must be looked at here too.
TEST(UtilityVocabularyTest, RequestKindsRoundTripThroughTheirRawTexts) {
    ASSERT_EQ(kAllUtilityRequestTypes.size(), 14u);
    for (const UtilityRequestType type : kAllUtilityRequestTypes) {
        EXPECT_EQ(lookupUtilityRequestType(rawValue(type)), type) << rawValue(type);
    }
    // Two raw texts differ from their member names: checkMacLoginDoneRequest is sent as
    // "maclogindonerequest", and requestUrlFetchManual as "requesturldetectmanual". The member
    // names themselves are refused below.
    EXPECT_EQ(lookupUtilityRequestType("maclogindonerequest"),
              UtilityRequestType::checkMacLoginDoneRequest);
    EXPECT_EQ(lookupUtilityRequestType("requesturldetectmanual"),
              UtilityRequestType::requestUrlFetchManual);
    // Request lookup is exact: camel case, a trailing space and the empty string all give nullopt.
    for (const char* text : {"checkMacLoginDoneRequest", "requestUrlFetchManual",
                             "GetFirstThreeCredentials", "bleconnect ", ""}) {
        EXPECT_EQ(lookupUtilityRequestType(text), std::nullopt) << text;
    }
}

// An envelope decodes only from a JSON object whose "type" is a string. "data" may be absent or
// null, and both cases give nullopt, while unknown members such as "extra" are ignored. A numeric
// type, a missing type, an array or non-JSON text all fail.
TEST(UtilityVocabularyTest, EnvelopeDataIsOptionalAndTypeIsRequiredText) {
    struct Case {
        const char* text;
        bool decodes;
        std::optional<JSONValue> data;
    };
    const Case cases[] = {
        {R"({"type":"connection","data":{"connected":true}})", true,
         JSONValue(JSONValue::Object{{"connected", true}})},
        {R"({"type":"connection","data":null})", true, std::nullopt},
        {R"({"type":"connection"})", true, std::nullopt},
        {R"({"type":"chrome-session-closed","data":"instance-7","extra":1})", true,
         JSONValue("instance-7")},
        {R"({"type":7,"data":{}})", false, std::nullopt},
        {R"({"data":{}})", false, std::nullopt},
        {R"(["connection"])", false, std::nullopt},
        {"not json", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto envelope = decodeUtilityEventEnvelope(c.text);
        // An ASSERT is used so that a case whose decode outcome is wrong ends the test before
        // value() is read.
        ASSERT_EQ(envelope.ok(), c.decodes) << c.text;
        if (envelope) {
            EXPECT_EQ(envelope.value().data, c.data) << c.text;
        }
    }
}

// Lower-casing uses the full default mapping, which can change the length of the text: U+0130
// becomes two code points, i and U+0307. Each capital sigma in "ΣΑΣ" becomes σ, including the last
// one, so no final-sigma rule is applied.
TEST(UnicodeTextTest, LowerCasingIsTheFullDefaultMapping) {
    EXPECT_EQ(unicodeLowercased("MixedCase ÄÖÜ ΣΑΣ Ǆ"), "mixedcase äöü σασ ǆ");
    EXPECT_EQ(unicodeLowercased("\u0130"), "i\u0307");
    EXPECT_EQ(unicodeLowercased("\u212A\u212B"), "k\u00E5");
    // Text with no upper-case letters, digits included, comes back unchanged.
    EXPECT_EQ(unicodeLowercased("already lower 123"), "already lower 123");
    // Bytes that are not UTF-8 pass through unchanged.
    EXPECT_EQ(unicodeLowercased("A\xFF"
                                "B"),
              "a\xFF"
              "b");
}

}  // namespace
}  // namespace quillmar
