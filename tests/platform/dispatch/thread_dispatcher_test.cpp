/*
 * Checks ThreadDispatcher. Its worker queues run on their own threads, while its main queue runs
 * only when some thread calls the driver's runPending or runUntilStopped. The driver's wake
 * handler is called when work reaches the main queue, which lets a test wait for that handoff
 * before running the work. The cases cover timers from asyncAfter and RepeatingTimer, cancellation
 * before and after an item reaches its queue, driving the main queue from inside its own item, and
 * a queue whose last reference is dropped by one of its items.
 */
#include "dispatch/thread_dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "dispatch/repeating_timer.hpp"
#include "platform/dispatch/drive_main_queue.hpp"

namespace {

using namespace std::chrono_literals;
using quillmar::dispatch::currentQueue;
using quillmar::dispatch::DispatchQueue;
using quillmar::dispatch::DispatchWorkItem;
using quillmar::dispatch::RepeatingTimer;
using quillmar::dispatch::ThreadDispatcher;

using qv_test::driveMainUntil;

TEST(ThreadDispatcherTest, MainQueueRunsOnTheDrivingThreadWhichKnowsItIsMain) {
    ThreadDispatcher dispatcher;
    auto worker = dispatcher.makeQueue("worker");
    std::promise<void> wokenUp;
    std::atomic<int> wakes{0};
    // Only the first wake sets the promise, because setting a promise twice throws; later wakes
    // are just counted.
    dispatcher.mainQueueDriver().setWakeHandler([&] {
        if (wakes.fetch_add(1) == 0) {
            wokenUp.set_value();
        }
    });

    std::vector<std::string> seen;  // touched by main-queue items only
    std::thread::id mainThread;
    worker->async([&] {
        // Work from another thread reaches the main queue, whose driver is woken up.
        EXPECT_FALSE(dispatcher.isMainQueueCurrent());
        EXPECT_EQ(currentQueue(), worker.get());
        dispatcher.mainQueue()->async([&] {
            mainThread = std::this_thread::get_id();
            seen.push_back(dispatcher.isMainQueueCurrent() ? "main" : "not main");
        });
    });
    // Once the wake has arrived, the item is waiting on the main queue. runPending then runs it on
    // this thread and reports one item.
    ASSERT_EQ(wokenUp.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(dispatcher.mainQueueDriver().runPending(), 1u);
    EXPECT_EQ(seen, std::vector<std::string>{"main"});
    EXPECT_EQ(mainThread, std::this_thread::get_id());
    // Outside runPending this thread is not the main queue, even though it has just run a
    // main-queue item.
    EXPECT_FALSE(dispatcher.isMainQueueCurrent());
}

TEST(ThreadDispatcherTest, ScheduledItemsReachTheirQueueInDeadlineOrderAndCancelledOnesNever) {
    ThreadDispatcher dispatcher;
    auto queue = dispatcher.makeQueue("timers.target");
    std::mutex mutex;
    std::vector<int> order;
    // Each call builds a separate work item that appends its value under the mutex, because the
    // items run on the queue's thread.
    const auto record = [&](int value) {
        return DispatchWorkItem::make([&, value] {
            std::lock_guard lock(mutex);
            order.push_back(value);
        });
    };
    // The items are scheduled at 60, 20, 30 and 40 ms. The expected order 1, 2, 3 follows the
    // deadlines, not the calls, and the 30 ms item is cancelled before it falls due.
    dispatcher.asyncAfter(queue, 60ms, record(3));
    dispatcher.asyncAfter(queue, 20ms, record(1));
    auto cancelled = record(99);
    dispatcher.asyncAfter(queue, 30ms, cancelled);
    dispatcher.asyncAfter(queue, 40ms, record(2));
    cancelled->cancel();

    // 150 ms is past every deadline; the drain wait then makes sure the items handed to the queue
    // have finished.
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(queue->waitUntilDrained(10s));
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ThreadDispatcherTest, ItemCancelledWhileWaitingInTheMainQueueDoesNotRun) {
    ThreadDispatcher dispatcher;
    std::promise<void> handedOver;
    dispatcher.mainQueueDriver().setWakeHandler([&] { handedOver.set_value(); });
    bool ran = false;
    auto item = DispatchWorkItem::make([&] { ran = true; });
    dispatcher.asyncAfter(dispatcher.mainQueue(), 0ms, item);

    ASSERT_EQ(handedOver.get_future().wait_for(10s), std::future_status::ready);
    // The wake shows the item is already in the main queue. Cancelling it still stops it from
    // running, yet runPending returns 1, so its count includes cancelled entries.
    item->cancel();
    EXPECT_EQ(dispatcher.mainQueueDriver().runPending(), 1u);
    EXPECT_FALSE(ran);
}

TEST(ThreadDispatcherTest, RepeatingTimerTicksUntilCancelled) {
    ThreadDispatcher dispatcher;
    std::atomic<int> ticks{0};
    RepeatingTimer timer(dispatcher, dispatcher.mainQueue(), 5ms, [&] { ++ticks; });
    // driveMainUntil runs the main queue on this thread until three ticks have been seen.
    ASSERT_TRUE(driveMainUntil(dispatcher, [&] { return ticks >= 3; }));
    timer.cancel();
    dispatcher.mainQueueDriver().runPending();  // a tick already handed over does not run
    // The 30 ms sleep covers six 5 ms periods, and the later runPending must still find no new
    // tick.
    const int atCancel = ticks;
    std::this_thread::sleep_for(30ms);
    dispatcher.mainQueueDriver().runPending();
    EXPECT_EQ(ticks, atCancel);
}

TEST(ThreadDispatcherTest, RunUntilStoppedServesWorkFromOtherThreadsUntilAskedToStop) {
    ThreadDispatcher dispatcher;
    auto& main = dispatcher.mainQueueDriver();
    std::atomic<int> done{0};
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) {
            dispatcher.mainQueue()->async([&] { ++done; });
        }
        // The producer waits until this thread has served its 100 items, then asks the loop to
        // stop; it may wait because it is not running inside a main-queue item.
        EXPECT_TRUE(dispatcher.mainQueue()->waitUntilDrained(10s));
        main.requestStop();
    });
    main.runUntilStopped();
    producer.join();
    EXPECT_EQ(done, 100);
    // Asked from one of its own items, the main queue cannot wait for itself.
    dispatcher.mainQueue()->async(
        [&] { EXPECT_FALSE(dispatcher.mainQueue()->waitUntilDrained(1s)); });
    EXPECT_EQ(main.runPending(), 1u);
}

TEST(ThreadDispatcherTest, MainQueueMayBeDrivenAgainFromOneOfItsItems) {
    // As a modal loop inside a main-queue block does: the items behind it run inside it, once.
    ThreadDispatcher dispatcher;
    auto& main = dispatcher.mainQueueDriver();
    std::vector<std::string> order;
    dispatcher.mainQueue()->async([&] {
        order.push_back("modal starts");
        // The nested runPending takes the two items queued behind, so it reports 2, while the
        // outer call reports only its own item.
        EXPECT_EQ(main.runPending(), 2u);
        order.push_back("modal ends");
    });
    dispatcher.mainQueue()->async([&] { order.push_back("behind 1"); });
    dispatcher.mainQueue()->async([&] { order.push_back("behind 2"); });
    EXPECT_EQ(main.runPending(), 1u);
    EXPECT_EQ(order,
              (std::vector<std::string>{"modal starts", "behind 1", "behind 2", "modal ends"}));
    // The queue is empty afterwards, and a wait from outside any item succeeds.
    EXPECT_TRUE(dispatcher.mainQueue()->waitUntilDrained(1s));
}

TEST(ThreadDispatcherTest, QueueReleasedByItsOwnItemShutsDownInsteadOfDeadlocking) {
    ThreadDispatcher dispatcher;
    std::promise<void> gate;
    std::promise<void> laterItemRan;
    {
        auto queue = dispatcher.makeQueue("self.releasing");
        // This item ends up holding the last reference: its worker releases the queue.
        queue->async([keep = queue, opened = gate.get_future().share()] { opened.wait(); });
        queue->async([&] { laterItemRan.set_value(); });
    }
    // Opening the gate lets the first item finish and drop its captured reference, which is the
    // last one because the scope has already ended.
    gate.set_value();
    // The queue still runs what was queued, then shuts down on another thread.
    EXPECT_EQ(laterItemRan.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
