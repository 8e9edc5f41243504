// log_msg with no runtime in the process: records are written before the call returns.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib.hpp"
#include "log_test_support.hpp"
#include "utils/logger/log_msg.hpp"
#include "utils/logger/logger.hpp"

namespace vantic {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Sets NO_COLOR, so the stdout and stderr text matched below has no colour codes.
const test::PlainConsole plain_console;

// The local timestamp pattern as a std::string, so it can be joined with the other regex parts.
std::string ts() {
    return std::string(test::kLocalTimestampPattern);
}

TEST(LogMsgWithoutRuntime, WritesRingAndConsoleBeforeReturning) {
    // No runtime handle exists, so log_msg writes the ring and the console on the calling thread.
    ASSERT_FALSE(get_tokio_handle().has_value());

    CaptureStdout();
    log_msg("defaults probe");
    // Read back at once: no waiting, nothing pending.
    const std::string out = GetCapturedStdout();

    const auto records = test::records_with_message("defaults probe");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].source, "vantic");
    EXPECT_EQ(records[0].level, "info");
    EXPECT_EQ(records[0].file, "unkown file");
    EXPECT_EQ(records[0].lineno, 0u);
    EXPECT_EQ(records[0].object, std::nullopt);
    EXPECT_THAT(records[0].timestamp, MatchesRegex(ts()));
    EXPECT_THAT(out, MatchesRegex(ts() + R"( \[INFO\]    defaults probe)" + "\n"));
}

struct LocationCase {
    std::optional<std::string> file;
    std::optional<std::uint32_t> line;
    std::string expected_suffix;  // after the message on the console line
};

TEST(LogMsgWithoutRuntime, ConsoleLineShowsLocationOnlyWithFileAndLine) {
    // A suffix appears only with a non-empty file and a line that is present and non-zero. Traced:
    // "" with 7 gives nothing. 0 gives nothing. A missing line gives nothing. A missing file falls
    // back to the default text, which is non-empty, so ":7" shows.
    const std::vector<LocationCase> cases = {
        {"src/utils/websocketclient", 42, " (src/utils/websocketclient:42)"},
        {"src/a.cpp", 0, ""},
        {"", 7, ""},
        {std::nullopt, 7, " (unkown file:7)"},  // the default file text counts as a file
        {"src/a.cpp", std::nullopt, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string message = "location probe " + std::to_string(i);
        CaptureStdout();
        log_msg(message, CoreLogLevel::Info, std::nullopt, cases[i].file, cases[i].line);
        const std::string out = GetCapturedStdout();
        // Everything after the message must be exactly the suffix plus a newline.
        EXPECT_EQ(out.substr(out.find(message) + message.size()), cases[i].expected_suffix + "\n")
            << "case " << i;
    }
}

struct LevelCase {
    CoreLogLevel level;
    std::string name;
    std::string tag;
    std::string colour;
    bool on_stderr;
};

// Only Error is printed on stderr. Every other level goes to stdout.
TEST(LogMsgWithoutRuntime, EveryLevelIsRecordedWithItsNameTagColourAndStream) {
    const std::vector<LevelCase> cases = {
        {CoreLogLevel::Info, "info", "[INFO]    ", "\x1b[37m", false},
        {CoreLogLevel::Error, "error", "[ERROR]   ", "\x1b[31m", true},
        {CoreLogLevel::Warning, "warning", "[WARNING] ", "\x1b[33m", false},
        {CoreLogLevel::Success, "success", "[SUCCESS] ", "\x1b[32m", false},
        {CoreLogLevel::Debug, "debug", "[DEBUG]   ", "\x1b[34m", false},
        {CoreLogLevel::Trace, "trace", "[TRACE]   ", "\x1b[35m", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = "level probe " + c.name;
        CaptureStdout();
        CaptureStderr();
        log_msg(message, c.level);
        const std::string err = GetCapturedStderr();
        const std::string out = GetCapturedStdout();

        const auto records = test::records_with_message(message);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, c.name);
        // Tags are padded to ten characters, so messages line up across levels.
        EXPECT_EQ(c.tag.size(), 10u);
        const std::string& printed_on = c.on_stderr ? err : out;
        const std::string& silent = c.on_stderr ? out : err;
        EXPECT_THAT(printed_on, HasSubstr(" " + c.tag + message + "\n"));
        EXPECT_THAT(silent, Not(HasSubstr(message)));
        // Passing true gives the coloured line, colour code, text and reset, even though NO_COLOR
        // is set for the printed output.
        EXPECT_EQ(get_logger().console_line(records[0], c.level, true),
                  c.colour + records[0].timestamp + " " + c.tag + message + "\x1b[0m");
    }
}

// A file containing "reqwest" is dropped from both the ring and the console. The match is
// case-sensitive, so "Reqwest" and "req_west" are kept.
TEST(LogMsgWithoutRuntime, FileNamingReqwestIsDroppedCaseSensitively) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"reqwest", false},
        {"vendor/reqwest/src/async_impl/client.rs", false},
        {"Reqwest", true},
        {"src/req_west", true},
    };
    for (const auto& [file, kept] : cases) {
        const std::string message = "reqwest probe " + file;
        CaptureStdout();
        log_msg(message, CoreLogLevel::Info, std::nullopt, file, 3);
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(test::records_with_message(message).size(), kept ? 1u : 0u) << file;
        EXPECT_EQ(out.find(message) != std::string::npos, kept) << file;
    }
}

// nlohmann::json keeps object keys sorted, so "error" comes before "inner" in both forms. On the
// console, the dump(2) text follows the location line, and only its first line gets two leading
// spaces.
TEST(LogMsgWithoutRuntime, ContextIsStoredCompactAndPrintedPretty) {
    const auto context = nlohmann::json::parse(R"({"inner":{"b":[1,2],"a":"x"},"error":"e"})");
    CaptureStdout();
    log_msg("context probe", CoreLogLevel::Warning, context, "src/a", 9);
    const std::string out = GetCapturedStdout();

    const auto records = test::records_with_message("context probe");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].object, R"({"error":"e","inner":{"a":"x","b":[1,2]}})");
    EXPECT_THAT(out, HasSubstr("context probe (src/a:9)\n"
                               "  {\n"
                               "  \"error\": \"e\",\n"
                               "  \"inner\": {\n"
                               "    \"a\": \"x\",\n"
                               "    \"b\": [\n"
                               "      1,\n"
                               "      2\n"
                               "    ]\n"
                               "  }\n"
                               "}\n"));
}

// 20,001 writes into a ring of 20,000 push out "ring 0". The same count also pushes out every
// record from earlier tests.
TEST(LogRing, KeepsTheNewestTwentyThousandRecordsInOrder) {
    {
        test::DiscardStdout quiet;
        for (int i = 0; i <= 20'000; ++i) {
            log_msg("ring " + std::to_string(i));
        }
    }
    const auto snapshot = export_logs_snapshot();
    ASSERT_EQ(snapshot.size(), 20'000u);
    EXPECT_EQ(snapshot.front().message, "ring 1");
    EXPECT_EQ(snapshot.back().message, "ring 20000");
}

// Threads may interleave freely. The test asks only that no record is lost and that each thread's
// records keep their call order.
TEST(LogRing, ConcurrentWritersLoseNothingAndKeepTheirOwnOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 300;
    {
        test::DiscardStdout quiet;
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < kPerThread; ++i) {
                    log_msg("writer " + std::to_string(t) + " #" + std::to_string(i));
                }
            });
        }
        for (auto& writer : writers) {
            writer.join();
        }
    }
    // next[t] is the index expected next from thread t. Messages that do not fit the pattern are
    // skipped.
    std::vector<int> next(kThreads, 0);
    for (const auto& record : export_logs_snapshot()) {
        int t = 0;
        int i = 0;
        if (std::sscanf(record.message.c_str(), "writer %d #%d", &t, &i) == 2) {
            ASSERT_EQ(i, next[t]) << "thread " << t;
            ++next[t];
        }
    }
    EXPECT_THAT(next, ::testing::Each(kPerThread));
}

// Only the length in bytes is kept. "caf\xC3\xA9" is four characters but 5 bytes. The embedded NUL
// counts, because the string is built with an explicit length of 3.
TEST(Redacted, KeepsOnlyTheByteLength) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "<redacted 0 bytes>"},
        {"c2VjcmV0LWtleQ", "<redacted 14 bytes>"},
        {"caf\xC3\xA9", "<redacted 5 bytes>"},
        {std::string("a\0b", 3), "<redacted 3 bytes>"},
    };
    for (const auto& [secret, expected] : cases) {
        EXPECT_EQ(redacted(secret), expected);
    }
}

}  // namespace
}  // namespace vantic
