/*
 * Checks how utility requests become one-line JSON text and are sent. encodeUtilityRequest writes
 * the type's wire name and a data object of text values, and decodeJsonText reads that text back
 * into a UtilityActionPayload. Encoding fails on invalid UTF-8 without putting the value in its
 * error. sendUtilityMessage encodes the request, hands the text to a given sink or, without one,
 * to the core library of the process. It logs each call and its result through a CoreDataLogger
 * that writes to a store in a temporary folder.
 */
#include "utility_request.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core_data_logger.hpp"
#include "utility_sender.hpp"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

TEST(UtilityRequestTest, EncodesExactBytes) {
    struct Case {
        UtilityRequestType type;
        UtilityRequestData data;
        const char* text;
    };
    const Case cases[] = {
        {UtilityRequestType::getFirstThreeCredentials,
         {},
         R"({"type":"getfirstthreecredentials","data":{}})"},
        {UtilityRequestType::requestUrlFetchManual,
         {},
         R"({"type":"requesturldetectmanual","data":{}})"},
        {UtilityRequestType::searchCredentials,
         {{"text", "say \"hi\" \\ back\nslash / end"}},
         R"({"type":"searchcredentials","data":{"text":"say \"hi\" \\ back\nslash \/ end"}})"},
        {UtilityRequestType::searchCredentials,
         {{"text", "tab\tbell\x07 ünï"}},
         "{\"type\":\"searchcredentials\",\"data\":{\"text\":\"tab\\tbell\\u0007 ünï\"}}"},
        {UtilityRequestType::triggerChromeViroduda,
         {{"instance_id", "i-1"},
          {"credential_data", R"({"website":"https://a.example"})"},
          {"passtype", "password"}},
         R"({"type":"triggerchromeautofill","data":{"credential_data":"{\"website\":\"https:\/\/a.example\"}",)"
         R"("instance_id":"i-1","passtype":"password"}})"},
    };
    for (const Case& c : cases) {
        const auto text = encodeUtilityRequest(c.type, c.data);
        ASSERT_TRUE(text) << c.text;
        EXPECT_EQ(text.value(), c.text);
        // A newline in a value is always escaped, so the output is a single line.
        EXPECT_EQ(text.value().find('\n'), std::string::npos);
        // The text must decode back to the same type and data.
        const auto decoded = decodeJsonText<UtilityActionPayload>(text.value());
        EXPECT_EQ(decoded, (UtilityActionPayload{.type = c.type, .data = c.data})) << c.text;
    }
}

TEST(UtilityRequestTest, DecodingAcceptsOnlyTheFourteenKindsAndTextValues) {
    // Refused: a type name that is not in lower case, a missing data or type member, and a data
    // value that is not text.
    for (const char* text : {
             R"({"type":"getFirstThreeCredentials","data":{}})",
             R"({"type":"getfirstthreecredentials"})",
             R"({"type":"getfirstthreecredentials","data":{"n":1}})",
             R"({"data":{}})",
         }) {
        EXPECT_FALSE(decodeJsonText<UtilityActionPayload>(text)) << text;
    }
}

TEST(UtilityRequestTest, EncodingFailsWithoutQuotingTheValues) {
    const auto text = encodeUtilityRequest(UtilityRequestType::searchCredentials, {{"text",
                                                                                    "secret\xFF"
                                                                                    "value"}});
    ASSERT_FALSE(text);
    // The error description must not quote the value, which is checked through the word 'secret'.
    EXPECT_EQ(text.error().description.find("secret"), std::string::npos);
}

// A real logger over a real store in a folder of its own.
class UtilitySenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so pattern becomes the path of a new, unique
        // folder.
        std::string pattern = (fs::temp_directory_path() / "qv-sender-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        manager_ = std::make_unique<CoreDataManager>(dir_ / "LogEntry.sqlite");
        logger_ = std::make_unique<CoreDataLogger>(false, *manager_);
    }
    void TearDown() override {
        // The logger was constructed with the manager, so it is reset first. The folder is then
        // removed, with any error ignored.
        logger_.reset();
        manager_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // (message, level, details) of every stored record, oldest first.
    std::vector<std::tuple<std::string, std::string, Json>> records() {
        // Flushes pending writes so getLogs sees every record.
        EXPECT_TRUE(logger_->flush());
        std::vector<std::tuple<std::string, std::string, Json>> out;
        const auto entries = logger_->getLogs(std::nullopt, 0);
        // The entries are walked backwards so the list reads oldest first.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            out.emplace_back(it->message.value_or(""), it->level.value_or(""),
                             it->objectData ? Json::parse(*it->objectData) : Json());
        }
        return out;
    }

    fs::path dir_;
    std::unique_ptr<CoreDataManager> manager_;
    std::unique_ptr<CoreDataLogger> logger_;
};

TEST_F(UtilitySenderTest, UnconnectedCoreRefusesEveryRequestAndTheResultIsLogged) {
    // The core library of this process has not connected to any desktop app.
    EXPECT_FALSE(sendUtilityMessage(UtilityRequestType::getFirstThreeCredentials, {}, *logger_));
    EXPECT_FALSE(sendUtilityMessage(
        UtilityRequestType::addCredentials,
        {{"mobileno", "+15550100"}, {"credential", "U2QydOMfD8+iehqwt"}}, *logger_));
    // Each send logs two records. The first is the call, with the type and the data keys joined by
    // commas in sorted order, empty when there are none. The second is the result. Values such as
    // the phone number and the credential never appear.
    const auto logged = records();
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0],
              std::make_tuple(std::string("sendUtilityMessage called"), std::string("Debug"),
                              Json{{"type", "getfirstthreecredentials"}, {"dataKeys", ""}}));
    EXPECT_EQ(logged[1],
              std::make_tuple(std::string("utility_ws_send_message result"), std::string("Debug"),
                              Json{{"type", "getfirstthreecredentials"}, {"sent", false}}));
    EXPECT_EQ(std::get<2>(logged[2]),
              (Json{{"type", "addcredentials"}, {"dataKeys", "credential,mobileno"}}));
    EXPECT_EQ(std::get<2>(logged[3]), (Json{{"type", "addcredentials"}, {"sent", false}}));
    for (const auto& [message, level, details] : logged) {
        EXPECT_EQ(details.dump().find("secret"), std::string::npos);
        EXPECT_EQ(details.dump().find("5550100"), std::string::npos);
    }
}

TEST_F(UtilitySenderTest, HandsTheEncodedTextOverAndReportsItsAcceptance) {
    std::vector<std::string> handed;
    const UtilityTextSink accepting = [&handed](const std::string& text) {
        handed.push_back(text);
        return true;
    };
    // The second text ends in a cut-short UTF-8 sequence, so encoding fails and the sink is never
    // called. Its call is logged third and the encoding error fourth.
    EXPECT_TRUE(sendUtilityMessage(UtilityRequestType::searchCredentials, {{"text", "a/b"}},
                                   *logger_, accepting));
    EXPECT_FALSE(sendUtilityMessage(UtilityRequestType::searchCredentials, {{"text", "bad\xC3"}},
                                    *logger_, accepting));
    ASSERT_EQ(handed,
              std::vector<std::string>{R"({"type":"searchcredentials","data":{"text":"a\/b"}})"});
    const auto logged = records();
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(std::get<2>(logged[1]), (Json{{"type", "searchcredentials"}, {"sent", true}}));
    EXPECT_EQ(logged[3],
              std::make_tuple(std::string("Utility payload encoding failed"), std::string("Error"),
                              Json{{"error", "invalid UTF-8 in a text"}}));
}

TEST(UtilitySendCStringTest, RefusesTextsTheCoreWouldSeeCutShort) {
    // This 10-byte string has a null after its first seven bytes, so a C string made from it would
    // end there.
    EXPECT_FALSE(sendUtilityCString(std::string("{\"a\":1}\0{}", 10)));
    EXPECT_FALSE(sendUtilityCString(R"({"type":"bleconnect","data":{}})"));
}

}  // namespace
}  // namespace quillmar
