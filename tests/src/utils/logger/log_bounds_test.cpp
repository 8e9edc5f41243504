// What the core's log keeps of huge records: long details cut to their head, and a ring bounded
// by its text as well as by its count. No runtime here: records are written before log_msg
// returns.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "log_test_support.hpp"
#include "utils/logger/detail_bounds.hpp"
#include "utils/logger/log_msg.hpp"
#include "utils/logger/record_tasks.hpp"

namespace vantic {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

const test::PlainConsole plain_console;

std::string cut(const std::string& head, std::size_t length) {
    return head + " ... (" + std::to_string(length) + " bytes)";
}

TEST(LongDetails, AreKeptAsTheirHeadWithTheirLengthWhereverTheyStand) {
    const std::string at_limit(kLongDetailBytes, 'a');
    const std::string over(kLongDetailBytes + 1, 'b');
    // A character of three bytes does not fit 4,096 bytes evenly: the head stops before it.
    std::string euros;
    for (int i = 0; i < 30'000; ++i) {
        euros += "\xE2\x82\xAC";
    }
    const struct {
        const char* name;
        nlohmann::json context;
        nlohmann::json kept;
    } cases[] = {
        {"at the limit", {{"frame", at_limit}}, {{"frame", at_limit}}},
        {"one byte over",
         {{"frame", over}, {"n", 1}},
         {{"frame", cut(std::string(4096, 'b'), over.size())}, {"n", 1}}},
        {"nested in arrays and objects",
         {{"a", {{"b", nlohmann::json::array({"x", over})}}}},
         {{"a", {{"b", nlohmann::json::array({"x", cut(std::string(4096, 'b'), over.size())})}}}}},
        {"the context itself", over, cut(std::string(4096, 'b'), over.size())},
        {"cut at a character boundary",
         {{"text", euros}},
         {{"text", cut(euros.substr(0, 4095), euros.size())}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = std::string("detail probe: ") + c.name;
        CaptureStdout();
        log_msg(message, CoreLogLevel::Debug, c.context, "src/probe", 1);
        const std::string console = GetCapturedStdout();
        const auto records = test::records_with_message(message);
        ASSERT_EQ(records.size(), 1u);
        ASSERT_TRUE(records[0].object);
        EXPECT_EQ(nlohmann::json::parse(*records[0].object), c.kept);
        // The console shows what the ring keeps.
        EXPECT_NE(console.find(c.kept.dump(2)), std::string::npos);
    }
}

// Details are cut when the record is queued; a request written without that cut (straight to
// the writer, which cuts as a last resort) must come out the same, byte for byte, whatever the
// length and wherever a character's bytes fall at the cut.
TEST(LongDetails, CutWhenQueuedMatchesTheCutWhenWritten) {
    const test::DiscardStdout quiet;
    const std::string two = "\xC3\xA9";
    const std::string three = "\xE2\x82\xAC";
    const std::string four = "\xF0\x9F\x98\x80";
    std::vector<std::string> texts;
    for (const std::size_t length : {kLongDetailBytes - 1, kLongDetailBytes, kLongDetailBytes + 1,
                                     kLongDetailBytes + 5, 3 * kLongDetailBytes}) {
        texts.emplace_back(length, 'a');
        // Each multi-byte character shifted so that the cut lands on each of its bytes.
        for (const std::string* character : {&two, &three, &four}) {
            for (std::size_t shift = 0; shift < character->size(); ++shift) {
                std::string text(shift, 'a');
                while (text.size() < length) {
                    text += *character;
                }
                texts.push_back(std::move(text));
            }
        }
    }
    texts.push_back(std::string(kLongDetailBytes + 1, '\x80'));  // no character start at all

    int probe = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        const nlohmann::json context = {{"message", text}, {"list", {1, text}}};
        const std::string queued = "cut probe queued " + std::to_string(probe);
        const std::string written = "cut probe written " + std::to_string(probe++);
        log_msg(queued, CoreLogLevel::Debug, context, "src/probe", 1);
        write_log_request(CoreLogRequest{written, "src/probe", 1, CoreLogLevel::Debug, context});
        const auto queued_records = test::records_with_message(queued);
        const auto written_records = test::records_with_message(written);
        ASSERT_EQ(queued_records.size(), 1u);
        ASSERT_EQ(written_records.size(), 1u);
        ASSERT_TRUE(queued_records[0].object && written_records[0].object);
        EXPECT_EQ(*queued_records[0].object, *written_records[0].object);

        // A caller that cuts a text before putting it into a detail gets the same record.
        const nlohmann::json single = {{"message", text}};
        const std::string single_written = written + " single";
        write_log_request(
            CoreLogRequest{single_written, "src/probe", 1, CoreLogLevel::Debug, single});
        const auto single_records = test::records_with_message(single_written);
        ASSERT_EQ(single_records.size(), 1u);
        EXPECT_EQ(nlohmann::json({{"message", bounded_detail_text(text)}}).dump(),
                  *single_records[0].object);
    }
}

TEST(LogRing, HoldsAtMostItsByteBudgetDroppingTheOldestRecordsFirst) {
    const test::DiscardStdout quiet;
    // Below the budget the count alone decides: 20,000 records of 3 KiB (about 60 MiB) all stay.
    const std::string three_kib(3 * 1024, 'm');
    for (int i = 0; i < 20'000; ++i) {
        log_msg(std::to_string(i) + " " + three_kib);
    }
    auto snapshot = export_logs_snapshot();
    ASSERT_EQ(snapshot.size(), kLogBufferCapacity);
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        ASSERT_EQ(snapshot[i].message, std::to_string(i) + " " + three_kib) << i;
    }
    EXPECT_LE(log_buffer_text_bytes(), kLogBufferByteBudget);

    // 70 messages of 1 MiB: only the newest that fit the budget stay, in order.
    const std::string mebibyte(1 << 20, 'x');
    for (int i = 0; i < 70; ++i) {
        log_msg("big " + std::to_string(i) + " " + mebibyte);
    }
    snapshot = export_logs_snapshot();
    std::size_t bytes = 0;
    for (const auto& record : snapshot) {
        bytes += record_text_bytes(record);
    }
    EXPECT_EQ(bytes, log_buffer_text_bytes());
    EXPECT_LE(bytes, kLogBufferByteBudget);
    // One more would not fit: 64 of them pass 64 MiB with the other texts of each record.
    EXPECT_GT(bytes + record_text_bytes(snapshot.back()), kLogBufferByteBudget);
    ASSERT_EQ(snapshot.size(), 63u);
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        EXPECT_EQ(snapshot[i].message, "big " + std::to_string(70 - 63 + i) + " " + mebibyte);
    }
}

}  // namespace
}  // namespace vantic
