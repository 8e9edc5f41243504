// Record tasks on a pool of the test's own, with no client thread about: records that other
// callers queue while a deferring thread has promised to start a task wake no worker, and are
// still written, in order, once the promise is kept or a flush asks for them.

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "quillmar_vantic.h"
#include "utils/logger/record_tasks.hpp"

namespace vantic {
namespace {

// The ring as exported, without waiting for anything still queued.
std::vector<std::string> ring_messages_with_prefix(const std::string& prefix) {
    char* exported = quillmar_vantic_export_logs_json();
    const auto records = nlohmann::json::parse(exported);
    quillmar_vantic_free_cstring(exported);
    std::vector<std::string> messages;
    for (const auto& record : records) {
        const std::string message = record["message"];
        if (message.starts_with(prefix)) {
            messages.push_back(message);
        }
    }
    return messages;
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> messages;
    for (int i = 0; i < count; ++i) {
        messages.push_back(prefix + std::to_string(i));
    }
    return messages;
}

void submit(const boost::asio::any_io_executor& runtime, const std::string& message) {
    submit_log_request(runtime, CoreLogRequest{message, "tests", 1, CoreLogLevel::Info, {}});
}

// False when the records are still queued after 5 s: nothing started a task for them.
bool wait_until_written() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (log_requests_pending()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A deferring thread that has logged once and promised a start when idle, and has not kept
// the promise yet.
void promise_from_a_deferring_thread(const boost::asio::any_io_executor& runtime,
                                     const std::string& own_message) {
    std::thread([&] {
        defer_record_task_starts_on_this_thread();
        submit(runtime, own_message);
        ASSERT_TRUE(promise_record_task_start_when_idle());
    }).join();
}

TEST(RecordTasks, RecordsQueuedUnderAPromiseWaitForItAndAreWrittenInOrderWhenItIsKept) {
    boost::asio::thread_pool pool(2);
    const auto runtime = pool.get_executor();
    promise_from_a_deferring_thread(runtime, "promised own");
    for (const auto& message : numbered("promised caller ", 50)) {
        submit(runtime, message);
    }

    // No task was started for them: they are still queued well after the calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(log_requests_pending());
    EXPECT_TRUE(ring_messages_with_prefix("promised ").empty());

    start_deferred_record_task(runtime);
    ASSERT_TRUE(wait_until_written());
    EXPECT_EQ(ring_messages_with_prefix("promised caller "), numbered("promised caller ", 50));
    EXPECT_EQ(ring_messages_with_prefix("promised own").size(), 1U);

    // The promise is kept: the next caller starts its own task again.
    submit(runtime, "after the promise");
    ASSERT_TRUE(wait_until_written());
    EXPECT_EQ(ring_messages_with_prefix("after the promise").size(), 1U);
    pool.join();
}

TEST(RecordTasks, AFlushWritesRecordsWhosePromisedStartNeverComes) {
    boost::asio::thread_pool pool(2);
    const auto runtime = pool.get_executor();
    promise_from_a_deferring_thread(runtime, "orphaned own");
    for (const auto& message : numbered("orphaned caller ", 20)) {
        submit(runtime, message);
    }

    start_record_task_if_records_queued(runtime);
    ASSERT_TRUE(wait_until_written());
    EXPECT_EQ(ring_messages_with_prefix("orphaned caller "), numbered("orphaned caller ", 20));

    start_deferred_record_task(runtime);  // leaves no promise to the next test
    pool.join();
}

TEST(RecordTasks, ACallerFacingAFullBacklogWritesItsOwnRecordAfterAShortWait) {
    boost::asio::thread_pool pool(1);
    const auto runtime = pool.get_executor();
    // The only worker is busy, so nothing queued gets written until it is let go.
    std::promise<void> release;
    boost::asio::post(runtime, [released = release.get_future().share()] { released.wait(); });
    for (int i = 0; i < 20'000; ++i) {
        submit(runtime, "backlog " + std::to_string(i));
    }

    const auto before = std::chrono::steady_clock::now();
    submit(runtime, "past the backlog");
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    EXPECT_EQ(ring_messages_with_prefix("past the backlog").size(), 1U);
    EXPECT_TRUE(ring_messages_with_prefix("backlog ").empty());

    release.set_value();
    ASSERT_TRUE(wait_until_written());
    EXPECT_EQ(ring_messages_with_prefix("backlog 19999").size(), 1U);
    pool.join();
}

}  // namespace
}  // namespace vantic
