// Start-up in a process of its own: the answer, a second start-up, the runtime, the record
// tasks and the facade threshold. The working folder holds a malformed ".env".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "lib.hpp"
#include "startup_test_support.hpp"
#include "utils/logger/facade.hpp"
#include "utils/logger/log_buffer.hpp"
#include "utils/logger/log_msg.hpp"
#include "utils/logger/record_tasks.hpp"

namespace vantic {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The source path passed to the facade macros, expected back in the record's file field and in the
// stderr line.
constexpr char kTestFile[] = "tests/src/lib_startup_test.cpp";

class CoreStarted : public ::testing::Test {
  protected:
    // Runs once for the suite, so every test sees a core that is already started. NO_COLOR keeps
    // colour codes out of captured lines, and the new folder's .env has a valid line followed by
    // an invalid one.
    static void SetUpTestSuite() {
        ::setenv("NO_COLOR", "1", 1);
        ::unsetenv("QV_STARTUP_MALFORMED");
        const auto folder = test::enter_fresh_directory();
        std::ofstream(folder / ".env") << "QV_STARTUP_MALFORMED=1\nnot an assignment\n";
        first_answer_ = test::start_core();
    }
    static inline std::string first_answer_;
};

TEST_F(CoreStarted, FirstStartUpAnswersExactlySuccessDespiteAMalformedEnvFile) {
    EXPECT_EQ(first_answer_, R"({"success":true,"error":null,"details":null})");
    EXPECT_TRUE(get_tokio_handle().has_value());
    // The malformed file is rejected whole, so even its valid first line is never applied.
    EXPECT_EQ(std::getenv("QV_STARTUP_MALFORMED"), nullptr);
}

TEST_F(CoreStarted, SecondStartUpAnswersTheLoggerErrorAndKeepsTheRuntime) {
    const auto runtime_before = get_tokio_handle();
    CaptureStderr();
    const std::string second = test::start_core();
    // Waits for the record tasks so the failure line has reached stderr before the capture ends.
    internal::wait_for_pending_log_records();
    const std::string err = GetCapturedStderr();

    EXPECT_EQ(
        second,
        R"json({"success":false,"error":"Logger init failed: SetLoggerError(())","details":null})json");
    EXPECT_EQ(get_tokio_handle(), runtime_before);
    // Logged at error level through the facade, so it passes the threshold.
    const auto records =
        test::records_with_message("[quilmar_all_vantic] Logger init failed: SetLoggerError(())");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, "error");
    EXPECT_EQ(records[0].file, "src/lib.cpp");
    // Two lines: one in each of the formats that FacadeLetsOnlyErrorRecordsThrough checks.
    EXPECT_EQ(test::lines_containing(err, "Logger init failed: SetLoggerError(())").size(), 2u);
}

TEST_F(CoreStarted, LogRecordsAreWrittenByTheRuntimeNotTheCaller) {
    // Occupy every worker thread of the pool; a record cannot be written until they are free.
    const auto runtime = get_tokio_handle();
    ASSERT_TRUE(runtime.has_value());
    // One blocking task is posted per worker; with every worker parked on released.wait(), no
    // record task can run.
    const std::size_t workers = internal::runtime_worker_threads();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<std::size_t> busy{0};
    for (std::size_t i = 0; i < workers; ++i) {
        // released is a shared_future captured by value, so each task waits on its own copy.
        boost::asio::post(*runtime, [&busy, released] {
            ++busy;
            released.wait();
        });
    }
    // Spins until every task is running; otherwise a free worker could still write the record.
    while (busy.load() < workers) {
        std::this_thread::yield();
    }

    log_msg("written by a record task", CoreLogLevel::Debug);
    // log_msg has returned, yet the record is not in the buffer, which shows the caller did not
    // write it.
    EXPECT_TRUE(test::records_with_message("written by a record task").empty());

    // Frees the workers; the pending record task then runs and writes exactly one record.
    release.set_value();
    internal::wait_for_pending_log_records();
    EXPECT_EQ(test::records_with_message("written by a record task").size(), 1u);
}

TEST_F(CoreStarted, RecordsFromManyThreadsAllArriveInEachThreadsOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1500;
    {
        // Bursts with short pauses, so record tasks keep standing down and starting again.
        test::DiscardStdout quiet;
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < kPerThread; ++i) {
                    log_msg("burst " + std::to_string(t) + " #" + std::to_string(i));
                    // Every 100 records, thread t pauses 0, 200 or 400 microseconds, chosen by t %
                    // 3.
                    if (i % 100 == 99) {
                        std::this_thread::sleep_for(std::chrono::microseconds(200 * (t % 3)));
                    }
                }
            });
        }
        for (auto& writer : writers) {
            writer.join();
        }
        internal::wait_for_pending_log_records();
    }
    std::vector<int> next(kThreads, 0);
    // Walks the snapshot in order, with next[t] as the index expected next from thread t, so a
    // lost or reordered record fails the ASSERT. Records that don't match the burst format are
    // skipped.
    for (const auto& record : export_logs_snapshot()) {
        int t = 0;
        int i = 0;
        if (std::sscanf(record.message.c_str(), "burst %d #%d", &t, &i) == 2) {
            ASSERT_EQ(i, next[t]) << "thread " << t;
            ++next[t];
        }
    }
    // 8 x 1500 = 12000 records is fewer than the 20000 the ring keeps, so every thread must reach
    // 1500 with none evicted.
    EXPECT_THAT(next, ::testing::Each(kPerThread));
}

TEST_F(CoreStarted, CallersFasterThanTheRecordTasksKeepTheBacklogBounded) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 25'000;
    std::atomic<bool> writing{true};
    // Written only by the sampler and read only after it is joined.
    std::size_t largest_backlog = 0;
    {
        test::DiscardStdout quiet;
        std::thread sampler([&] {
            while (writing.load()) {
                largest_backlog = std::max(largest_backlog, log_backlog());
                std::this_thread::yield();
            }
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < kPerThread; ++i) {
                    log_msg("flood " + std::to_string(t) + " #" + std::to_string(i));
                }
            });
        }
        for (auto& writer : writers) {
            writer.join();
        }
        // The sampler stops only after every writer is done, so the peak covers the whole flood.
        writing = false;
        sampler.join();
        internal::wait_for_pending_log_records();
    }
    // A caller may count itself in before it sees the bound, hence the slack of one per thread.
    EXPECT_LE(largest_backlog, 20'000u + kThreads);
    // After the wait, nothing remains queued.
    EXPECT_EQ(log_backlog(), 0u);
    const auto ring = export_logs_snapshot();
    // 8 x 25000 = 200000 records were written, so the ring is full at its 20000.
    ASSERT_EQ(ring.size(), 20'000u);
    // The newest records are the flood's (the background client may add a line of its own).
    const auto flood_records = std::count_if(ring.begin(), ring.end(), [](const auto& record) {
        return record.message.rfind("flood ", 0) == 0;
    });
    // Allows up to 1000 other records among the newest 20000.
    EXPECT_GE(flood_records, 19'000);
}

TEST_F(CoreStarted, FacadeLetsOnlyErrorRecordsThrough) {
    CaptureStdout();
    CaptureStderr();
    // Info and warn sit below the facade threshold; only the error probe should pass.
    VANTIC_FACADE_INFO("quilmar_all_vantic::tests", kTestFile, "facade info probe");
    VANTIC_FACADE_WARN("quilmar_all_vantic::tests", kTestFile, "facade warn probe {}", 1);
    VANTIC_FACADE_ERROR("quilmar_all_vantic::tests", kTestFile, "facade error probe {}", 2);
    internal::wait_for_pending_log_records();
    const std::string err = GetCapturedStderr();
    const std::string out = GetCapturedStdout();

    // Both the bare text and the text with " 1" are checked for each probe, so neither form may
    // appear.
    for (const std::string probe : {"facade info probe", "facade warn probe"}) {
        EXPECT_EQ((out + err).find(probe), std::string::npos) << probe;
        EXPECT_TRUE(test::records_with_message("[quilmar_all_vantic] " + probe + " 1").empty());
        EXPECT_TRUE(test::records_with_message("[quilmar_all_vantic] " + probe).empty());
    }
    // The error goes to stderr only, never to stdout.
    EXPECT_EQ(out.find("facade error probe"), std::string::npos);
    const auto lines = test::lines_containing(err, "facade error probe 2");
    ASSERT_EQ(lines.size(), 2u) << err;
    // First line: a bracketed UTC timestamp, then ERROR and the target given to the macro.
    EXPECT_THAT(lines[0],
                ::testing::MatchesRegex(R"(\[[-0-9T:]+Z ERROR quilmar_all_vantic::tests\] )"
                                        "facade error probe 2"));
    EXPECT_THAT(lines[1],
                ::testing::HasSubstr(" [ERROR]   [quilmar_all_vantic] facade error probe 2 (" +
                                     std::string(kTestFile) + ":"));
    const auto records = test::records_with_message("[quilmar_all_vantic] facade error probe 2");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].file, kTestFile);
    // lineno comes from the macro call site, so it must be set.
    EXPECT_NE(records[0].lineno, 0u);
}

TEST_F(CoreStarted, HandlesFromTwoThreadsShareOneRuntime) {
    std::optional<boost::asio::any_io_executor> a;
    std::optional<boost::asio::any_io_executor> b;
    // Each thread fetches the handle on its own; equal executors mean both refer to the one
    // runtime.
    std::thread first([&] { a = get_tokio_handle(); });
    std::thread second([&] { b = get_tokio_handle(); });
    first.join();
    second.join();
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*a, *b);
}

}  // namespace
}  // namespace vantic
