// The JSON form of the core's log, as the application decodes it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "log_test_support.hpp"
#include "quillmar_vantic.h"
#include "utils/logger/log_export.hpp"
#include "utils/logger/log_msg.hpp"

namespace vantic {
namespace {

// Sets NO_COLOR once for every test in this file, as in the other logger tests.
const test::PlainConsole plain_console;

// The exported array, parsed with its member order kept.
nlohmann::ordered_json exported() {
    // The C export hands back an allocated string, which must be returned through
    // quillmar_vantic_free_cstring. It is parsed first, and ordered_json keeps the member order so
    // that key-order checks can be made.
    char* text = quillmar_vantic_export_logs_json();
    auto parsed = nlohmann::ordered_json::parse(text);
    quillmar_vantic_free_cstring(text);
    return parsed;
}

// The exported records with the given messages, in the order of `messages`.
std::vector<nlohmann::ordered_json> exported_records(const std::vector<std::string>& messages) {
    // Returns one entry per requested message, in request order. A message that is missing adds a
    // failure and a null placeholder, so the indices still line up with `messages`.
    const auto entries = exported();
    std::vector<nlohmann::ordered_json> found;
    for (const auto& message : messages) {
        // The first match wins. The ring can also hold records from other tests.
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.at("message") == message;
        });
        if (it == entries.end()) {
            ADD_FAILURE() << "no exported record " << message;
            found.emplace_back();
        } else {
            found.push_back(*it);
        }
    }
    return found;
}

TEST(LogExportJson, EmptyRingIsAnEmptyArray) {
    EXPECT_EQ(logs_to_json({}), "[]");
}

TEST(LogExportJson, RecordsAreCompactWithFixedKeyOrderAndContextAsString) {
    const std::vector<CoreLogRecord> records = {
        {"vantic", "2025-03-01 14:05:09.123", "error", "say \"hi\" to C:\\dir\nnext\tline\x01",
         "src/utils/websocketclient", 7, R"({"error":"x","inner":{"a":1}})"},
        {"vantic", "2025-03-01 14:05:09.124", "info", "caf\xC3\xA9 / ok", "unkown file", 0,
         std::nullopt},
    };
    EXPECT_EQ(logs_to_json(records),
              R"([{"source":"vantic","timestamp":"2025-03-01 14:05:09.123","level":"error",)"
              R"("message":"say \"hi\" to C:\\dir\nnext\tline\u0001",)"
              R"("file":"src/utils/websocketclient","lineno":7,)"
              R"("object":"{\"error\":\"x\",\"inner\":{\"a\":1}}"},)"
              R"({"source":"vantic","timestamp":"2025-03-01 14:05:09.124","level":"info",)"
              "\"message\":\"caf\xC3\xA9 / ok\",\"file\":\"unkown file\",\"lineno\":0,"
              R"("object":null}])");
}

TEST(LogExportJson, MessagesSurviveTheRoundTripThroughTheCExport) {
    const std::vector<std::string> messages = {
        "quote \" and backslash \\ end",
        "line\nbreak and\r\nwindows break",
        "tab\tbell\x07nul-less control\x1f",
        "unicode \xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91",
        "</script> & 'single'",
    };
    // Console output goes to /dev/null, but the records still reach the ring.
    test::DiscardStdout quiet;
    for (const auto& message : messages) {
        // Each context echoes its message. Finding the entry checks the message field, and
        // reparsing the object checks the same text a second time, inside escaped JSON.
        log_msg(message, CoreLogLevel::Debug, nlohmann::json{{"echo", message}});
    }
    const auto entries = exported_records(messages);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        ASSERT_TRUE(entries[i].at("object").is_string()) << messages[i];
        EXPECT_EQ(nlohmann::json::parse(entries[i].at("object").get<std::string>()),
                  (nlohmann::json{{"echo", messages[i]}}));
    }
}

TEST(LogExportJson, BytesThatAreNotUtf8DoNotSpoilTheExport) {
    test::DiscardStdout quiet;
    // The stray lead byte in the message and the lone 0xFF in the context both come out as the
    // replacement character's bytes.
    log_msg("bad utf8 \xC3 tail", CoreLogLevel::Info, nlohmann::json{{"raw", "\xFF"}});
    // This record is written after the bad one. Finding both in one parse shows that the bad bytes
    // did not break the array.
    log_msg("after the bad record");

    // Found in a parsed export, so the whole export stayed valid JSON.
    const auto entries = exported_records({"bad utf8 \xEF\xBF\xBD tail", "after the bad record"});
    EXPECT_EQ(entries[0].at("object"), "{\"raw\":\"\xEF\xBF\xBD\"}");
}

TEST(LogExportJson, EachRecordHasTheDecodedFieldsInOrder) {
    test::DiscardStdout quiet;
    // No context is given, so the object is null. The file and line given are kept as they are.
    log_msg("shape probe", CoreLogLevel::Success, std::nullopt, "src/lib.cpp", 12);
    const auto entry = exported_records({"shape probe"}).at(0);
    std::vector<std::string> keys;
    for (const auto& item : entry.items()) {
        keys.push_back(item.key());
    }
    EXPECT_THAT(keys, ::testing::ElementsAre("source", "timestamp", "level", "message", "file",
                                             "lineno", "object"));
    EXPECT_EQ(entry.at("level"), "success");
    EXPECT_EQ(entry.at("file"), "src/lib.cpp");
    EXPECT_EQ(entry.at("lineno"), 12);
    EXPECT_TRUE(entry.at("object").is_null());
}

}  // namespace
}  // namespace vantic
