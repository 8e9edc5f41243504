// With the runtime running, records are written by tasks: the ring still holds each thread's
// records in the order of its calls, also for a thread that defers starting those tasks.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lib.hpp"
#include "quillmar_vantic.h"
#include "support/core_log.hpp"
#include "support/loopback_ports.hpp"
#include "utils/logger/log_msg.hpp"
#include "utils/logger/record_tasks.hpp"
#include "utils/websocketclient/utility_client_config.hpp"

namespace vantic {
namespace {

constexpr int kRecordsPerThread = 1500;

void start_core() {
    // The client scans free ports of its own, so that nothing answers it.
    const auto ports = qv_test::free_port_block(2);
    auto& config = internal::utility_client_config();
    config.first_port = ports.first;
    config.last_port = ports.last;
    char* answer = quillmar_vantic_init();
    ASSERT_STREQ(answer, R"({"success":true,"error":null,"details":null})");
    quillmar_vantic_free_cstring(answer);
}

// The sequence numbers of the records whose message starts with `prefix`, in ring order.
std::vector<int> sequence_of(const std::vector<nlohmann::json>& records,
                             const std::string& prefix) {
    std::vector<int> sequence;
    for (const auto& record : records) {
        const std::string message = record["message"];
        if (message.starts_with(prefix)) {
            sequence.push_back(std::stoi(message.substr(prefix.size())));
        }
    }
    return sequence;
}

std::vector<int> zero_to(int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        numbers[static_cast<std::size_t>(i)] = i;
    }
    return numbers;
}

TEST(RecordOrder, EachThreadsRecordsReachTheRingInCallOrder) {
    start_core();
    const auto runtime = get_tokio_handle();
    ASSERT_TRUE(runtime);
    const qv_test::CoreLogCursor cursor;

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRecordsPerThread; ++i) {
                log_msg("plain " + std::to_string(t) + " " + std::to_string(i));
            }
        });
    }
    // A thread that defers: tasks start when it says it is idle, or every 256 records.
    threads.emplace_back([&runtime] {
        defer_record_task_starts_on_this_thread();
        for (int i = 0; i < kRecordsPerThread; ++i) {
            log_msg("deferred " + std::to_string(i), CoreLogLevel::Debug,
                    nlohmann::json({{"i", i}}));
            if (i % 97 == 0) {
                start_deferred_record_task(*runtime);
            }
        }
        start_deferred_record_task(*runtime);
    });
    for (auto& thread : threads) {
        thread.join();
    }

    const auto records = cursor.records();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(sequence_of(records, "plain " + std::to_string(t) + " "),
                  zero_to(kRecordsPerThread))
            << "thread " << t;
    }
    EXPECT_EQ(sequence_of(records, "deferred "), zero_to(kRecordsPerThread));
}

TEST(RecordOrder, ADeferringThreadThatIsNeverIdleStillHasItsRecordsWritten) {
    const qv_test::CoreLogCursor cursor;
    std::thread([] {
        defer_record_task_starts_on_this_thread();
        for (int i = 0; i < 256; ++i) {
            log_msg("busy " + std::to_string(i));
        }
        // No idle call: the 256th record starts the task.
    }).join();
    EXPECT_EQ(sequence_of(cursor.records(), "busy "), zero_to(256));
}

}  // namespace
}  // namespace vantic
