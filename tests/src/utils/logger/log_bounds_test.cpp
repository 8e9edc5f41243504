// What the core's log keeps of huge records: long details cut to their head, and a ring bounded
// by its text as well as by its count. No runtime here: records are written before log_msg
// returns.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "log_test_support.hpp"
#include "utils/logger/detail_bounds.hpp"
#include "utils/logger/log_msg.hpp"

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
