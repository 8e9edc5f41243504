// Console text for a stream that goes to /dev/null is not built; the record still reaches the
// ring whole, and the stream is asked afresh, so a later redirection is seen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "log_test_support.hpp"
#include "utils/logger/console_output.hpp"
#include "utils/logger/log_msg.hpp"

namespace vantic {
namespace {

TEST(ConsoleDiscarded, SeesDevNullOnlyAndRecordsStillReachTheRing) {
    {
        const test::DiscardStdout discard;
        EXPECT_TRUE(console_discarded(ConsoleStream::Stdout));
        log_msg("written while discarded", CoreLogLevel::Warning,
                nlohmann::json({{"detail", {{"nested", 1}}}}), "src/utils/websocketclient", 9);
    }
    const auto records = test::records_with_message("written while discarded");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, "warning");
    EXPECT_EQ(records[0].object, R"({"detail":{"nested":1}})");
    EXPECT_EQ(records[0].lineno, 9u);

    // A regular file is not discarded.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file), STDOUT_FILENO);
    const bool file_discarded = console_discarded(ConsoleStream::Stdout);
    log_msg("written to a file");
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::fflush(file);
    std::rewind(file);
    char line[256] = {};
    const bool printed = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    EXPECT_FALSE(file_discarded);
    ASSERT_TRUE(printed);
    EXPECT_NE(std::string(line).find("written to a file"), std::string::npos);
}

}  // namespace
}  // namespace vantic
