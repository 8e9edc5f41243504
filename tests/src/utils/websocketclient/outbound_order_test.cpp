// Texts queued from many application threads at once reach the desktop app each exactly once and,
// per thread, in the order they were queued.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "client_test_env.hpp"
#include "support/desktop_app_standin.hpp"
#include "support/event_recorder.hpp"

namespace {

using qv_test::DesktopAppStandin;
using qv_test::EventRecorder;
using Observed = DesktopAppStandin::Observed;

// Eight threads of 400 texts each, 3200 texts in all.
constexpr int kThreads = 8;
constexpr int kTextsPerThread = 400;

TEST(OutboundOrder, TextsFromEightThreadsArriveInPerThreadOrder) {
    qv_test::start_core_with_short_timings();
    register_utility_event_callback(&EventRecorder::callback);
    // Only events recorded after this mark count, so an earlier connection in the same process
    // cannot satisfy the wait.
    const auto mark = EventRecorder::instance().size();
    auto standin = std::make_unique<DesktopAppStandin>(qv_test::client_ports().first);
    ASSERT_TRUE(EventRecorder::instance().wait_for_count(mark, qv_test::kConnectedEvent, 1));

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kTextsPerThread;) {
                // Each text carries its thread and sequence number, so the receiving side can
                // check order per thread.
                const std::string text = nlohmann::json({{"type", "searchcredentials"},
                                                         {"data", {{"thread", t}, {"seq", i}}}})
                                             .dump();
                // A false return is a refusal; i advances only on success, so each sequence number
                // is sent exactly once.
                if (utility_ws_send_message(text.c_str())) {
                    ++i;
                } else {
                    // The queue of 64 is full: wait as an application would.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(standin->wait_until(
        [](const Observed& o) { return o.plaintexts.size() >= kThreads * kTextsPerThread; },
        std::chrono::seconds(60)));

    const Observed seen = standin->observed();
    // No received frame may end up in unopenable.
    EXPECT_TRUE(seen.unopenable.empty());
    ASSERT_EQ(seen.plaintexts.size(), static_cast<std::size_t>(kThreads * kTextsPerThread));
    std::map<int, std::vector<int>> per_thread;
    for (const auto& plaintext : seen.plaintexts) {
        const auto message = nlohmann::json::parse(plaintext);
        per_thread[message["data"]["thread"].get<int>()].push_back(
            message["data"]["seq"].get<int>());
    }
    // Every thread must appear, and each sequence must be exactly 0 to 399. Together these rule
    // out loss, duplicates and reordering within a thread.
    ASSERT_EQ(per_thread.size(), static_cast<std::size_t>(kThreads));
    for (const auto& [thread, sequence] : per_thread) {
        std::vector<int> expected(kTextsPerThread);
        for (int i = 0; i < kTextsPerThread; ++i) {
            expected[static_cast<std::size_t>(i)] = i;
        }
        EXPECT_EQ(sequence, expected) << "thread " << thread;
    }
}

}  // namespace
