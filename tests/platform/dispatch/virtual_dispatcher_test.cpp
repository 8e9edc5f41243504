/*
 * Checks VirtualDispatcher. Nothing runs until runUntilIdle, advance or waitUntilDrained is
 * called, and time moves only through moveClock or advance. moveClock hands items that fall due to
 * their queues without running them, while advance runs each item at its own deadline. The
 * fixture's mark helper records which queue ran an item and at what virtual time, so each case
 * compares a list of such strings.
 */
#include "dispatch/virtual_dispatcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/repeating_timer.hpp"

namespace {

using namespace std::chrono_literals;
using quillmar::dispatch::currentQueue;
using quillmar::dispatch::DispatchWorkItem;
using quillmar::dispatch::RepeatingTimer;
using quillmar::dispatch::VirtualDispatcher;

class VirtualDispatcherTest : public ::testing::Test {
  protected:
    // Records "<label>:<name>@<elapsed ms>" for each run.
    std::function<void()> mark(const std::string& name) {
        return [this, name] {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(dispatcher.now() - start);
            // Outside any queue currentQueue is null, which is recorded as "?".
            auto* queue = currentQueue();
            runs.push_back((queue ? queue->label() : std::string("?")) + ":" + name + "@" +
                           std::to_string(elapsed.count()));
        };
    }

    VirtualDispatcher dispatcher;
    // dispatcher is declared first and so built first; start is then its initial clock, and
    // elapsed times are measured from there.
    const quillmar::dispatch::MonotonicTime start = dispatcher.now();
    std::vector<std::string> runs;
};

TEST_F(VirtualDispatcherTest, RunsEveryQueuesItemsInSubmissionOrderOnlyWhenAsked) {
    auto other = dispatcher.makeQueue("other");
    auto& main = dispatcher.mainQueue();
    main->async(mark("a"));
    other->async(mark("b"));
    main->async([&] { other->async(mark("d")); });  // queued behind c
    main->async(mark("c"));

    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(currentQueue(), nullptr);
    // Items run in one submission order across all queues. d is submitted only while its parent
    // block runs, after c was already queued, so it comes last, and the count of five includes
    // that block.
    EXPECT_EQ(dispatcher.runUntilIdle(), 5u);
    EXPECT_EQ(runs, (std::vector<std::string>{"main:a@0", "other:b@0", "main:c@0", "other:d@0"}));
    EXPECT_EQ(currentQueue(), nullptr);
}

TEST_F(VirtualDispatcherTest, DueItemsJoinTheirQueueBehindWorkAlreadyThereInDeadlineOrder) {
    auto& main = dispatcher.mainQueue();
    // Scheduled out of order; two share a deadline and keep their scheduling order.
    dispatcher.asyncAfter(main, 3s, DispatchWorkItem::make(mark("t3")));
    dispatcher.asyncAfter(main, 1s, DispatchWorkItem::make(mark("t1")));
    dispatcher.asyncAfter(main, 3s, DispatchWorkItem::make(mark("t3b")));
    main->async(mark("queued-before"));

    dispatcher.moveClock(3s);  // everything falls due, nothing runs yet
    EXPECT_TRUE(runs.empty());
    main->async(mark("queued-after"));
    dispatcher.runUntilIdle();

    // The due items join behind queued-before, which was already on the queue, in deadline order.
    // t3b follows t3 because they share a deadline, and queued-after, submitted after the move,
    // comes last. Every entry reads 3000 ms because the clock moved before anything ran.
    EXPECT_EQ(runs,
              (std::vector<std::string>{"main:queued-before@3000", "main:t1@3000", "main:t3@3000",
                                        "main:t3b@3000", "main:queued-after@3000"}));
}

TEST_F(VirtualDispatcherTest, AdvanceRunsEachItemAtItsOwnDeadlineIncludingOnesScheduledMeanwhile) {
    auto& main = dispatcher.mainQueue();
    dispatcher.asyncAfter(main, 2s, DispatchWorkItem::make([&] {
                              mark("first")();
                              // Scheduled at 2 s plus 1500 ms, so it falls due at 3500 ms, inside
                              // the same later advance call.
                              dispatcher.asyncAfter(main, 1500ms,
                                                    DispatchWorkItem::make(mark("chained")));
                          }));
    dispatcher.asyncAfter(main, 10s, DispatchWorkItem::make(mark("late")));

    // 1999 ms is one short of the first deadline, so nothing runs; the next 1 ms reaches it
    // exactly, showing that a deadline equal to now counts as due.
    dispatcher.advance(1999ms);
    EXPECT_TRUE(runs.empty());
    dispatcher.advance(1ms);
    dispatcher.advance(5s);  // up to 7 s: the chained item at 3.5 s, not the one at 10 s

    EXPECT_EQ(runs, (std::vector<std::string>{"main:first@2000", "main:chained@3500"}));
    EXPECT_EQ(dispatcher.now() - start, 7s);
    // Only the 10 s item is left, 3 s beyond the clock's 7 s.
    EXPECT_EQ(dispatcher.scheduledCount(), 1u);
    EXPECT_EQ(dispatcher.timeUntilNextScheduled(), std::optional<quillmar::dispatch::Duration>(3s));
}

TEST_F(VirtualDispatcherTest, CancelledItemNeverRunsEvenWhenAlreadyDueAndQueued) {
    auto& main = dispatcher.mainQueue();
    auto beforeDue = DispatchWorkItem::make(mark("before-due"));
    auto afterDue = DispatchWorkItem::make(mark("after-due"));
    auto kept = DispatchWorkItem::make(mark("kept"));
    dispatcher.asyncAfter(main, 1s, beforeDue);
    dispatcher.asyncAfter(main, 1s, afterDue);
    dispatcher.asyncAfter(main, 1s, kept);

    beforeDue->cancel();
    // Cancelling before the deadline removes the item from the schedule at once, so two items
    // remain.
    EXPECT_EQ(dispatcher.scheduledCount(), 2u);
    dispatcher.moveClock(1s);
    EXPECT_EQ(dispatcher.queuedCount(), 2u);  // handed to the queue...
    afterDue->cancel();                       // ...and cancelled while it waits there
    dispatcher.runUntilIdle();

    EXPECT_EQ(runs, std::vector<std::string>{"main:kept@1000"});
}

TEST_F(VirtualDispatcherTest, ClockDrivesCalendarTimeAndFarDeadlinesDoNotWrap) {
    const auto wallStart = dispatcher.wallNow();
    // The calendar clock starts at defaultWallStart and moves only with the virtual clock.
    EXPECT_EQ(wallStart, VirtualDispatcher::defaultWallStart());
    dispatcher.advance(90s);
    EXPECT_EQ(dispatcher.wallNow() - wallStart, 90s);

    // A deadline of Duration::max() from now must not wrap to a past time; if it did, the 24 h
    // advance would run it.
    dispatcher.asyncAfter(dispatcher.mainQueue(), quillmar::dispatch::Duration::max(),
                          DispatchWorkItem::make(mark("never")));
    dispatcher.advance(24h);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(dispatcher.scheduledCount(), 1u);
}

TEST_F(VirtualDispatcherTest, RepeatingTimerKeepsItsScheduleUntilCancelledOrDestroyed) {
    auto& main = dispatcher.mainQueue();
    {
        RepeatingTimer timer(dispatcher, main, 10s, mark("tick"));
        dispatcher.advance(35s);
        // One tick for each full 10 s period in 35 s, at 10, 20 and 30 s.
        EXPECT_EQ(runs, (std::vector<std::string>{"main:tick@10000", "main:tick@20000",
                                                  "main:tick@30000"}));
        // Due and queued, then cancelled: that tick does not run either.
        dispatcher.moveClock(5s);
        timer.cancel();
        dispatcher.runUntilIdle();
        EXPECT_EQ(runs.size(), 3u);
    }
    {
        RepeatingTimer timer(dispatcher, main, 1s, mark("short"));
        // The clock is now at 40 s, so the 1 s timer ticks once, at 41 s.
        dispatcher.advance(1s);
    }  // destroyed
    // Destroying the timer stopped it, so 10 more seconds add no tick and leave nothing scheduled.
    dispatcher.advance(10s);
    EXPECT_EQ(runs.back(), "main:short@41000");
    EXPECT_EQ(dispatcher.scheduledCount(), 0u);
}

TEST_F(VirtualDispatcherTest, WaitUntilDrainedRunsUntilTheQueueIsDoneButNeverFromInsideAnItem) {
    auto queue = dispatcher.makeQueue("worker");
    queue->async(mark("one"));
    dispatcher.mainQueue()->async([&] {
        EXPECT_FALSE(queue->waitUntilDrained(1s));
        mark("inside")();
    });
    queue->async(mark("two"));
    // A wait from outside any item runs the whole dispatcher, not just the worker queue, until the
    // worker is empty. That is why the main item runs between one and two, and its own inner wait
    // returns false without running anything.
    EXPECT_TRUE(queue->waitUntilDrained(1s));
    EXPECT_EQ(runs, (std::vector<std::string>{"worker:one@0", "main:inside@0", "worker:two@0"}));
}

TEST_F(VirtualDispatcherTest, DestroyingTheDispatcherDropsWaitingWorkAndWhatItHolds) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    {
        VirtualDispatcher local;
        auto queue = local.makeQueue("q");
        // Both the queued lambda and the scheduled item hold a copy of held, so after reset the
        // watch stays alive only through them.
        queue->async([held, &ran] { ran = true; });
        local.asyncAfter(queue, 1s, DispatchWorkItem::make([held, &ran] { ran = true; }));
        held.reset();
        EXPECT_FALSE(watch.expired());
    }
    // Leaving the scope ran neither item and freed both copies.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
}

TEST_F(VirtualDispatcherTest, RunawayWorkIsReportedInsteadOfHanging) {
    // Each run submits itself again, so the queue never empties; runUntilIdle is expected to throw
    // rather than loop forever.
    std::function<void()> forever = [&] { dispatcher.mainQueue()->async(forever); };
    dispatcher.mainQueue()->async(forever);
    EXPECT_THROW(dispatcher.runUntilIdle(), std::runtime_error);
    forever = nullptr;
}

}  // namespace
