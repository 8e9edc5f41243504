#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "dispatch/thread_dispatcher.hpp"
#include "published/published.hpp"

namespace {

using namespace std::chrono_literals;
using quillmar::dispatch::ThreadDispatcher;
using quillmar::published::AnyCancellable;
using quillmar::published::Published;

// The owner assigns on its thread while other threads subscribe, hear and cancel on their own
// queues: every subscriber hears its values in assignment order, and nothing races.
TEST(PublishedThreadsTest, SubscribersOnOtherQueuesHearAssignmentsInOrderWhileOthersComeAndGo) {
    ThreadDispatcher dispatcher;
    constexpr int kAssignments = 2000;
    constexpr int kSteadySubscribers = 3;
    Published<int> value(-1);

    std::vector<std::shared_ptr<quillmar::dispatch::DispatchQueue>> queues;
    std::vector<std::vector<int>> heard(kSteadySubscribers);  // each touched by its queue only
    std::vector<AnyCancellable> tokens;
    for (int i = 0; i < kSteadySubscribers; ++i) {
        queues.push_back(dispatcher.makeQueue("subscriber." + std::to_string(i)));
        tokens.push_back(
            value.subscribe(queues.back(), [&heard, i](const int& v) { heard[i].push_back(v); }));
    }

    std::atomic<bool> stop{false};
    std::atomic<bool> churnDone{false};
    std::atomic<int> churned{0};
    std::thread churn([&] {
        auto queue = dispatcher.makeQueue("churn");
        // On a loaded machine every early subscription may be cancelled before it is heard, so
        // the loop goes on (hearing out its last one) until one delivery has arrived.
        while (!stop || churned.load() == 0) {
            // Subscribing reads the current value, so it is done on the owner's queue...
            std::promise<AnyCancellable> made;
            dispatcher.mainQueue()->async(
                [&] { made.set_value(value.subscribe(queue, [&](const int&) { ++churned; })); });
            auto token = made.get_future().get();
            std::this_thread::yield();
            if (stop)
                queue->waitUntilDrained();
            token.cancel();  // ...while cancelling is fine from anywhere.
        }
        queue->waitUntilDrained();
        churnDone = true;
    });

    std::thread owner([&] {
        for (int i = 0; i < kAssignments; ++i) {
            dispatcher.mainQueue()->async([&value, i] { value = i; });
        }
        dispatcher.mainQueue()->waitUntilDrained();
        stop = true;
    });
    // This thread is the owner's main thread; it serves the main queue until both are done.
    auto& main = dispatcher.mainQueueDriver();
    while (!churnDone) {
        if (main.runPending() == 0) {
            std::this_thread::sleep_for(100us);
        }
    }
    churn.join();
    owner.join();
    for (auto& queue : queues) {
        ASSERT_TRUE(queue->waitUntilDrained(10s));
    }

    for (int i = 0; i < kSteadySubscribers; ++i) {
        ASSERT_EQ(heard[i].size(), static_cast<size_t>(kAssignments + 1));
        for (int v = -1; v < kAssignments; ++v) {
            ASSERT_EQ(heard[i][v + 1], v);
        }
    }
    EXPECT_GT(churned.load(), 0);
}

}  // namespace
