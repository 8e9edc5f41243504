/*
 * Checks Published values over a VirtualDispatcher. Subscribing to a queue delivers the current
 * value and then one delivery per assignment, each as later work on that queue. An
 * ObjectWillChangePublisher hears of every assignment to the properties built with it. Deliveries
 * take their place in order among the queue's other work, so subscribers hear nothing until the
 * queue is run. Cancelling or dropping a token stops even deliveries already queued.
 */
#include "published/published.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dispatch/virtual_dispatcher.hpp"

namespace {

using quillmar::dispatch::VirtualDispatcher;
using quillmar::published::AnyCancellable;
using quillmar::published::ObjectWillChangePublisher;
using quillmar::published::Published;

class PublishedTest : public ::testing::Test {
  protected:
    VirtualDispatcher dispatcher;
    std::vector<std::string> seen;
};

TEST_F(PublishedTest, EveryAssignmentArrivesLaterOnTheChosenQueueWithItsOwnValue) {
    Published<int> value(0);
    // The returned token has to be kept alive, since dropping it ends the subscription, as the
    // drop case further down shows.
    auto token = value.subscribe(dispatcher.mainQueue(),
                                 [&](const int& v) { seen.push_back(std::to_string(v)); });
    value = 1;
    value = 2;
    value = 2;  // unchanged, still announced
    value.set(3);
    EXPECT_TRUE(seen.empty()) << "deliveries are asynchronous";
    EXPECT_EQ(value.get(), 3);

    dispatcher.runUntilIdle();
    // 0 is the value at subscribe time. Each later assignment, the repeated 2 included, adds its
    // own delivery carrying the value it set rather than the latest value.
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "1", "2", "2", "3"}));
}

TEST_F(PublishedTest, DeliveriesKeepTheirPlaceAmongTheQueuesOtherWork) {
    // The shape window commands rely on: a block queued before an assignment runs before the
    // subscriber hears of the assignment.
    Published<bool> flag(false);
    auto token = flag.subscribe(dispatcher.mainQueue(), [&](const bool& v) {
        seen.push_back(v ? "heard true" : "heard false");
    });
    // Draining first clears the initial false delivery, so seen starts empty.
    dispatcher.runUntilIdle();
    seen.clear();

    dispatcher.mainQueue()->async([&] {
        seen.push_back("lowering block");
        flag = false;
    });
    // The block was queued before flag became true, so it runs first, and its false assignment
    // queues a delivery behind the one for true.
    flag = true;
    dispatcher.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"lowering block", "heard true", "heard false"}));
}

TEST_F(PublishedTest, NewSubscriberHearsTheCurrentValueOnceAndEachQueueItsOwnCopy) {
    Published<std::optional<std::string>> text(std::nullopt);
    text = std::string("first");
    text = std::string("second");
    auto other = dispatcher.makeQueue("other");
    std::vector<std::string> onOther;
    // Subscribing after two assignments, each subscriber hears only the current "second", not the
    // history, and then the later nullopt.
    auto late = text.subscribe(other, [&](const std::optional<std::string>& v) {
        // Each callback runs on the queue its subscription named.
        EXPECT_EQ(quillmar::dispatch::currentQueue(), other.get());
        onOther.push_back(v.value_or("none"));
    });
    auto onMain = text.subscribe(dispatcher.mainQueue(), [&](const std::optional<std::string>& v) {
        seen.push_back(v.value_or("none"));
    });
    text = std::nullopt;
    dispatcher.runUntilIdle();
    EXPECT_EQ(onOther, (std::vector<std::string>{"second", "none"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"second", "none"}));
}

TEST_F(PublishedTest, CancelledOrDroppedSubscriptionHearsNothingMoreNotEvenWhatWasQueued) {
    auto value = std::make_unique<Published<int>>(0);
    std::vector<int> kept;
    std::vector<int> cancelled;
    std::vector<int> dropped;
    auto keptToken =
        value->subscribe(dispatcher.mainQueue(), [&](const int& v) { kept.push_back(v); });
    auto cancelToken =
        value->subscribe(dispatcher.mainQueue(), [&](const int& v) { cancelled.push_back(v); });
    std::vector<AnyCancellable> set;
    // store keeps the token only in set, so clearing set later ends this subscription just as
    // cancel does.
    value->subscribe(dispatcher.mainQueue(), [&](const int& v) { dropped.push_back(v); })
        .store(set);

    *value = 1;  // queued for all three
    // 0 and 1 are already queued for this subscriber, yet it hears neither.
    cancelToken.cancel();
    set.clear();
    *value = 2;
    dispatcher.runUntilIdle();
    // Only the kept subscriber hears the initial 0 and both assignments.
    EXPECT_EQ(kept, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(cancelled.empty());
    EXPECT_TRUE(dropped.empty());

    // A token may outlive its publisher.
    value.reset();
    // Both tokens are cancelled after the publisher is gone, and cancelToken is cancelled a second
    // time.
    keptToken.cancel();
    cancelToken.cancel();
}

TEST_F(PublishedTest, OwnerHearsOfEveryAssignmentOfItsProperties) {
    ObjectWillChangePublisher objectWillChange;
    Published<int> a(0, &objectWillChange);
    Published<std::string> b(std::string(), &objectWillChange);
    int announcements = 0;
    auto token = objectWillChange.subscribe(dispatcher.mainQueue(), [&] { ++announcements; });
    dispatcher.runUntilIdle();
    EXPECT_EQ(announcements, 0) << "no announcement on subscribing";

    a = 1;
    b = "x";
    b = "x";
    dispatcher.runUntilIdle();
    // One announcement per assignment, the repeated "x" included, counted over both properties.
    EXPECT_EQ(announcements, 3);
}

}  // namespace
