/*
 * Checks the queue made by makeSerialQueue. Its items run one at a time on a thread of the queue's
 * own, in each submitter's order. waitUntilDrained gives up when its time runs out or when it is
 * called from one of the queue's own items. Destroying the queue runs everything still queued
 * first. Each case builds its own queue and shares no state with the others.
 */
#include "dispatch/serial_queue.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quillmar::dispatch::makeSerialQueue;

TEST(SerialQueueTest, RunsItemsOneAtATimeInSubmissionOrderOfEachSubmitter) {
    // Four threads submit 5000 items each at the same time, so their submissions interleave. Only
    // the order within each submitter is checked, since the order across submitters is not fixed.
    constexpr int kSubmitters = 4;
    constexpr int kItemsEach = 5000;
    auto queue = makeSerialQueue("com.quillmar.test");
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::vector<int>> seen(kSubmitters);  // touched only by the queue's items

    std::vector<std::thread> submitters;
    for (int s = 0; s < kSubmitters; ++s) {
        submitters.emplace_back([&, s] {
            for (int i = 0; i < kItemsEach; ++i) {
                queue->async([&, s, i] {
                    // fetch_add returns the count from before this item entered, so anything other
                    // than 0 means another item was running at the same moment.
                    if (running.fetch_add(1) != 0) {
                        overlapped = true;
                    }
                    seen[s].push_back(i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& t : submitters) {
        t.join();
    }
    // The submitters are joined first, so every item is queued before the wait starts, and true
    // means all 20000 have run.
    ASSERT_TRUE(queue->waitUntilDrained(10s));

    EXPECT_FALSE(overlapped);
    for (int s = 0; s < kSubmitters; ++s) {
        ASSERT_EQ(seen[s].size(), static_cast<size_t>(kItemsEach));
        for (int i = 0; i < kItemsEach; ++i) {
            ASSERT_EQ(seen[s][i], i) << "submitter " << s;
        }
    }
}

TEST(SerialQueueTest, RunsOnItsOwnThreadNamedAfterTheLabel) {
    auto queue = makeSerialQueue("com.quillmar.logger");
    EXPECT_EQ(queue->label(), "com.quillmar.logger");
    std::promise<std::pair<std::thread::id, std::string>> where;
    queue->async([&] {
        char name[16] = {};
        // A 16-byte buffer holds a 15-character thread name plus its terminator.
        pthread_getname_np(pthread_self(), name, sizeof name);
        where.set_value({std::this_thread::get_id(), name});
    });
    // get blocks until the item has run and handed back its thread id and name.
    const auto [id, name] = where.get_future().get();
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(name, "quillmar.logger");  // the last 15 characters fit a thread name
}

TEST(SerialQueueTest, BoundedWaitReportsAnUnfinishedItemAndSucceedsOnceItEnds) {
    auto queue = makeSerialQueue("com.quillmar.test");
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> laterItemRan{false};
    queue->async([released] { released.wait(); });
    queue->async([&] { laterItemRan = true; });

    // The first item blocks until it is released, so a 50 ms wait must time out while the later
    // item is still queued behind it.
    EXPECT_FALSE(queue->waitUntilDrained(50ms));
    EXPECT_FALSE(laterItemRan);

    release.set_value();
    EXPECT_TRUE(queue->waitUntilDrained(10s));
    EXPECT_TRUE(laterItemRan);
}

TEST(SerialQueueTest, WaitingFromTheQueuesOwnItemReturnsInsteadOfDeadlocking) {
    auto queue = makeSerialQueue("com.quillmar.test");
    std::promise<bool> result;
    // The item waits on its own queue. The expected false shows the wait gave up within the time
    // limit instead of waiting for itself.
    queue->async([&] { result.set_value(queue->waitUntilDrained(5s)); });
    auto answer = result.get_future();
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(answer.get());
}

TEST(SerialQueueTest, DestructionRunsEveryQueuedItemBeforeJoining) {
    std::atomic<int> ran{0};
    {
        auto queue = makeSerialQueue("com.quillmar.test");
        queue->async([] { std::this_thread::sleep_for(20ms); });  // keeps the rest queued
        for (int i = 0; i < 1000; ++i) {
            queue->async([&] { ran.fetch_add(1); });
        }
    }
    // All 1000 items ran, which can only happen if leaving the scope waited for the whole queue,
    // not just the sleeping item.
    EXPECT_EQ(ran.load(), 1000);
}

}  // namespace
