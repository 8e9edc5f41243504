/*
 * Tests how a pass's stored data is turned into display fields. decodeFields, decryptedFieldsJson
 * and makeCredentialDisplay are run over a table of data forms: plain, encrypted at one or two
 * levels, bare field sets, a wrong or empty pass phrase, and text that is not JSON. The combined
 * build must agree with the two separate calls, and no decoded secret may reach the log. A second
 * test checks the chain of debug records that decoding writes, that their text entries are reduced
 * to redacted byte counts, and which raw-data record each failing input leaves.
 */
#include "credential_display.hpp"

#include <gtest/gtest.h>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "Quillmar_Viroduda_Duvedi_Mac/views/credential_fixtures.hpp"
#include "json_coding.hpp"
#include "vault_item.hpp"

namespace quillmar {
namespace {

using qv_test::credentialsFields;
using qv_test::encrypted;
using qv_test::kPassphrase;
using qv_test::usableItem;

// Only the data varies between cases; the name "Pass u1" is what the second test expects as
// passName in the first record.
VanticReadPass passWithData(std::string data) {
    VanticReadPass pass;
    pass.uid = "u1";
    pass.name = "Pass u1";
    pass.data = std::move(data);
    return pass;
}

// Flattens fields to "title=data" in their given order, so a comparison checks both the texts and
// their order and prints readably on failure.
std::vector<std::string> describe(const std::vector<FieldItem>& fields) {
    std::vector<std::string> out;
    for (const auto& field : fields) {
        out.push_back(field.title + "=" + field.data);
    }
    return out;
}

TEST(CredentialDisplayTest, DecodesEveryFormOfAPass) {
    const std::string fields = credentialsFields("a");
    const std::vector<std::string> decoded = {"username=user-SECRET-a", "password=pw-SECRET-a",
                                              "note=note-SECRET-a"};
    // Mixes number, boolean and array values with a "Password" key that differs in case; of these
    // additional fields only the string under "label" is expected to become a field, and the value
    // "hidden" must never appear in the log.
    const std::string oddFields =
        R"({"website":"w","servicename":"s","onlyble":false,"additionalFields":)"
        R"({"Password":"hidden","pin":1234,"flag":true,"list":["x"],"label":"shown"}})";
    // What decryptedFieldsJson gives: the plain field set, nothing, or the best text there is.
    enum class Json { plainFields, empty, rawData, storedFields, text };
    // json picks which of the five expected results decryptedFieldsJson must give; text is read
    // only by Json::text.
    struct Case {
        const char* name;
        std::string data;
        std::string passphrase;
        std::vector<std::string> fields;
        Json json;
        std::string text = {};
    };
    // With no pass phrase, plain data still yields its fields but no JSON text; with the wrong
    // phrase for the inner fields only, the JSON text is the item's still-encrypted fields string.
    const Case cases[] = {
        {"plain item", usableItem("u1", fields), kPassphrase, decoded, Json::plainFields},
        {"item encrypted", encrypted(usableItem("u1", fields)), kPassphrase, decoded,
         Json::plainFields},
        {"item and fields encrypted", encrypted(usableItem("u1", encrypted(fields))), kPassphrase,
         decoded, Json::plainFields},
        {"fields encrypted only", usableItem("u1", encrypted(fields)), kPassphrase, decoded,
         Json::plainFields},
        {"bare field set", fields, kPassphrase, decoded, Json::plainFields},
        {"bare field set encrypted", encrypted(fields), kPassphrase, decoded, Json::plainFields},
        {"wrong pass phrase", encrypted(usableItem("u1", fields)), "other", {}, Json::rawData},
        {"wrong pass phrase for the fields",
         usableItem("u1", encrypted(fields, "other")),
         kPassphrase,
         {},
         Json::storedFields},
        {"no pass phrase, encrypted", encrypted(usableItem("u1", fields)), "", {}, Json::empty},
        {"no pass phrase, plain", usableItem("u1", fields), "", decoded, Json::empty},
        {"garbage", "not json at all", kPassphrase, {}, Json::rawData},
        {"empty data", "", kPassphrase, {}, Json::empty},
        {"item whose fields are no field set",
         usableItem("u1", "[1,2]"),
         kPassphrase,
         {},
         Json::text,
         "[1,2]"},
        {"non-text values and a differently cased key",
         oddFields,
         kPassphrase,
         {"label=shown"},
         Json::rawData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh logger per case, so the log checks at the end cover that case alone.
        qv_test::RecordingLogger logger;
        const auto pass = passWithData(c.data);
        EXPECT_EQ(describe(decodeFields(pass, c.passphrase, logger)), c.fields);
        const auto json = decryptedFieldsJson(pass, c.passphrase);
        switch (c.json) {
            case Json::plainFields:
                EXPECT_EQ(json, fields);
                break;
            case Json::empty:
                EXPECT_EQ(json, "");
                break;
            case Json::rawData:
                EXPECT_EQ(json, pass.data);
                break;
            case Json::storedFields:
                // Decodes the stored data again as an item and takes its fields text as stored;
                // the dereference relies on the item itself decoding in this case.
                EXPECT_EQ(json, decodeJsonText<UsableMainDataType>(pass.data)->fields);
                break;
            case Json::text:
                EXPECT_EQ(json, c.text);
                break;
        }
        // One build gives the same as the two calls.
        const auto display = makeCredentialDisplay(pass, c.passphrase, logger);
        EXPECT_EQ(describe(display.fields), c.fields);
        EXPECT_EQ(display.decryptedJson, json);
        // The fixtures put SECRET into every field value, for example user-SECRET-a, so any
        // decoded text copied into any record shows up here.
        EXPECT_EQ(logger.everything().find("SECRET"), std::string::npos) << logger.everything();
        EXPECT_EQ(logger.everything().find("hidden"), std::string::npos);
    }
}

TEST(CredentialDisplayTest, DecodingRecordsNameTheRoadButRedactTheTexts) {
    qv_test::RecordingLogger logger;
    // The inner fields "[1,2]" are valid JSON but no field set, so decoding goes past a successful
    // decrypt into two failed parses, giving exactly four records.
    const std::string plain = usableItem("u1", "[1,2]");
    const auto pass = passWithData(encrypted(plain));
    decodeFields(pass, kPassphrase, logger);
    EXPECT_EQ(logger.messagesFrom(0),
              (std::vector<std::string>{
                  "ListCredentialsModalView: decodeFields called",
                  "ListCredentialsModalView: decrypt succeeded",
                  "ListCredentialsModalView: UsableMainDataType decoded but "
                  "CredentialsFieldsV1.fromJson(usable.fields) failed",
                  "ListCredentialsModalView: CredentialsFieldsV1.fromJson(jsonToParse) also "
                  "failed"}));
    const auto records = logger.records();
    for (const auto& record : records) {
        EXPECT_EQ(record.level, LogLevel::debug);
    }
    const auto redacted = [](std::size_t n) {
        return "<redacted " + std::to_string(n) + " bytes>";
    };
    // Each prefix entry holds only the byte length of the text it stands for; "[1,2]" is 5 bytes,
    // so both fields entries read "<redacted 5 bytes>".
    EXPECT_EQ(records[0].object["dataPrefix"], redacted(pass.data.size()));
    EXPECT_EQ(records[0].object["passName"], "Pass u1");
    // True because encrypted() produces data in the CryptoJS form that decodeFields tests for.
    EXPECT_EQ(records[0].object["dataHasCryptoJSPrefix"], true);
    EXPECT_EQ(records[1].object["decryptedPrefix"], redacted(plain.size()));
    EXPECT_EQ(records[2].object["fieldsPrefix"], redacted(5));
    EXPECT_EQ(records[2].object["parsedFieldsPrefix"], redacted(5));
    EXPECT_EQ(records[3].object["jsonPrefix"], redacted(plain.size()));

    // The three ways decoding falls back to the raw data: an empty pass phrase, data not in
    // CryptoJS form, and a decrypt that fails under the wrong phrase.
    const struct {
        std::string data;
        std::string passphrase;
        const char* road;
    } roads[] = {
        {encrypted("x"), "", "ListCredentialsModalView: using raw data (passphrase empty)"},
        {"{}", kPassphrase, "ListCredentialsModalView: using raw data (not CryptoJS format)"},
        {encrypted("x"), "other",
         "ListCredentialsModalView: using raw data (decrypt returned nil)"},
    };
    for (const auto& road : roads) {
        qv_test::RecordingLogger roadLogger;
        decodeFields(passWithData(road.data), road.passphrase, roadLogger);
        // Each fallback writes its own record once, and then a single item-decode failure, since
        // none of these raw texts is an item.
        EXPECT_EQ(roadLogger.count(road.road), 1) << road.road;
        EXPECT_EQ(roadLogger.count("ListCredentialsModalView: UsableMainDataType decode failed"),
                  1);
    }
}

}  // namespace
}  // namespace quillmar
