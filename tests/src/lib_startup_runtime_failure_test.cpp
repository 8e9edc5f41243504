// Start-up in a process of its own whose threads cannot be created: the runtime cannot be built.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>

#include "lib.hpp"
#include "startup_test_support.hpp"
#include "utils/logger/log_msg.hpp"

namespace vantic {
namespace {

using ::testing::StartsWith;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Makes every new thread ask for a stack no system can map, so thread creation fails.
class ThreadCreationFails {
  public:
    ThreadCreationFails() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 62);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadCreationFails() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }

  private:
    pthread_attr_t saved_;
};

TEST(StartUpWithoutThreads, AnswersTheRuntimeErrorAndLogsWithoutARuntime) {
    ::setenv("NO_COLOR", "1", 1);
    test::enter_fresh_directory();
    std::string answer;
    CaptureStderr();
    {
        ThreadCreationFails no_threads;
        answer = test::start_core();
    }
    const std::string err = GetCapturedStderr();

    const auto parsed = nlohmann::ordered_json::parse(answer);
    EXPECT_THAT(answer, StartsWith(R"({"success":false,"error":"Internal error: )"
                                   R"(Failed to create Tokio runtime: )"));
    EXPECT_THAT(answer, ::testing::EndsWith(R"(","details":null})"));
    EXPECT_FALSE(get_tokio_handle().has_value());

    // The failure line was written synchronously (nothing was pending) on both outputs.
    const std::string failure = parsed.at("error").get<std::string>().substr(16);
    ASSERT_THAT(failure, StartsWith("Failed to create Tokio runtime: "));
    const auto records = test::records_with_message("[quilmar_all_vantic] " + failure);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, "error");
    EXPECT_EQ(test::lines_containing(err, failure).size(), 2u) << err;

    // The core keeps logging without its runtime.
    log_msg("still logging", CoreLogLevel::Warning);
    EXPECT_EQ(test::records_with_message("still logging").size(), 1u);
}

}  // namespace
}  // namespace vantic
