// The user's personal information: decryption with the pass, the log records of each failure
// and the rows the panel lists.

#include <gtest/gtest.h>

#include "Quillmar_Viroduda_Duvedi_Mac/model/main_view_model_test_support.hpp"
#include "passphrase_cipher.hpp"
#include "personal_info_rows.hpp"

namespace {

using namespace quillmar;

// Only the fields text changes between cases; the uid, name and type stay fixed.
UsableMainDataType itemWithFields(std::string fields) {
    UsableMainDataType item;
    item.uid = "p-1";
    item.name = "Me";
    item.typeofmaindata = TypesMainDataV1::personal_information;
    item.fields = std::move(fields);
    return item;
}

// Holds an empty phone, values that are not text (a number, a list and a null) and a second name,
// to show which additional fields become rows.
const char* kInfoJson =
    R"({"name":"Ada","email":"ada@example.com","phone":"","additionalFields":)"
    R"({"zip":"12345","age":42,"address":"1 Loop Rd","Title":"Dr","homeURL":"a.example",)"
    R"("name":"Second","list":["x"],"none":null}})";

TEST(PersonalInfoRows, FixedRowsThenTextFieldsByKeyWithPrettifiedLabels) {
    const auto fields = PersonalInfoFieldsV1::fromJson(kInfoJson);
    ASSERT_TRUE(fields);
    // The fixed Name, Email and Phone rows come first, and the empty phone is kept. Then come only
    // the text-valued additional fields, in byte order of their keys, so 'Title' precedes
    // 'address'. Labels get a capital first letter and a space before each capital, so 'homeURL'
    // gives 'Home U R L' and 'Title' gives ' Title'.
    const std::vector<PersonalInfoRow> expected{
        {"Name", "Ada"},
        {"Email", "ada@example.com"},
        {"Phone", ""},
        {" Title", "Dr"},
        {"Address", "1 Loop Rd"},
        {"Home U R L", "a.example"},
        {"Name", "Second"},
        {"Zip", "12345"},
    };
    EXPECT_EQ(personalInfoRows(*fields), expected);
}

TEST(DecodePersonalInfo, EachFailureGivesNothingWithItsLogRecord) {
    const std::string pass = "pass-phrase";
    const std::string plain = kInfoJson;
    // Each case gives whether decoding succeeds and the exact records logged. A missing item and
    // text that decrypts to incomplete JSON both give nothing without any record.
    const struct {
        const char* name;
        std::optional<UsableMainDataType> item;
        std::string pass;
        bool decoded;
        std::vector<std::string> logged;
        // The default level matters only for cases that log nothing.
        LogLevel level = LogLevel::info;
    } cases[] = {
        {"no item", std::nullopt, pass, false, {}},
        {"empty pass",
         itemWithFields(*cryptoJSEncrypt(plain, pass)),
         "",
         false,
         {"decodePersonalInfo: pass not available yet"},
         LogLevel::warning},
        {"plain JSON",
         itemWithFields(plain),
         pass,
         false,
         {"decodePersonalInfo: failed to decrypt fields"},
         LogLevel::error},
        {"wrong pass",
         itemWithFields(*cryptoJSEncrypt(plain, pass)),
         "other",
         false,
         {"decodePersonalInfo: failed to decrypt fields"},
         LogLevel::error},
        {"incomplete JSON",
         itemWithFields(*cryptoJSEncrypt(R"({"name":"Ada"})", pass)),
         pass,
         false,
         {}},
        {"decoded", itemWithFields(*cryptoJSEncrypt(plain, pass)), pass, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::RecordingLogger logger;
        const auto info = decodePersonalInfo(c.item, c.pass, logger);
        ASSERT_EQ(info.has_value(), c.decoded);
        if (c.decoded) {
            EXPECT_EQ(info->email, "ada@example.com");
        }
        // Every record must carry the case's level and no attached object. No record may contain
        // decrypted text, which is checked through the name 'Ada'.
        EXPECT_EQ(logger.messagesFrom(0), c.logged);
        for (const auto& record : logger.records()) {
            EXPECT_EQ(record.level, c.level);
            EXPECT_TRUE(record.object.is_null());
        }
        EXPECT_EQ(logger.everything().find("Ada"), std::string::npos);
    }
}

}  // namespace
