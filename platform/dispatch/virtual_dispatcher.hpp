#pragma once
// A dispatch backend for tests: time stands still until the test moves it, and every queue's
// items run on the test's thread when the test asks, one at a time, in the order in which they
// were submitted across all queues. Delays of seconds run in microseconds and every interleaving
// is reproducible.
//
// Moving the clock queues each scheduled item whose deadline has come on its target queue, in
// deadline order (ties in scheduling order), behind the work already queued there, exactly as
// a real timer would hand it over.

#include <cstddef>
#include <memory>
#include <optional>

#include "dispatch/dispatcher.hpp"

namespace quillmar::dispatch {

class VirtualDispatcher final : public Dispatcher {
  public:
    // The calendar time at which the virtual clock starts: 2026-01-31T12:00:00Z.
    static WallTime defaultWallStart();

    explicit VirtualDispatcher(WallTime wallStart = defaultWallStart());
    // Drops every item still queued or scheduled, without running it.
    ~VirtualDispatcher() override;

    VirtualDispatcher(const VirtualDispatcher&) = delete;
    VirtualDispatcher& operator=(const VirtualDispatcher&) = delete;

    const std::shared_ptr<DispatchQueue>& mainQueue() override { return mainQueue_; }
    std::shared_ptr<DispatchQueue> makeQueue(std::string label,
                                             QueueKind kind = QueueKind::serial) override;
    void asyncAt(std::shared_ptr<DispatchQueue> queue, MonotonicTime deadline,
                 std::shared_ptr<DispatchWorkItem> item) override;
    MonotonicTime now() const override;
    WallTime wallNow() const override;

    // Runs the oldest queued item, if any; true when one ran.
    bool runOne();
    // Runs queued items, also those queued meanwhile, until none is left; returns how many
    // ran. Throws std::runtime_error when work never stops arriving (a million items).
    std::size_t runUntilIdle();

    // Lets `delay` pass as a running program would: what is queued runs first, then the clock
    // moves from deadline to deadline, queuing what falls due and running it, and finally
    // stops at now + delay.
    void advance(Duration delay);
    // Moves the clock by `delay` and queues what falls due, but runs nothing: the test can
    // then queue more work behind the due items before it runs them.
    void moveClock(Duration delay);

    // Items queued and not yet run, on every queue.
    std::size_t queuedCount() const;
    // Scheduled items not yet due and not cancelled.
    std::size_t scheduledCount() const;
    // Time until the earliest scheduled item that is not cancelled.
    std::optional<Duration> timeUntilNextScheduled() const;

  private:
    class Queue;
    struct State;

    std::shared_ptr<State> state_;
    std::shared_ptr<DispatchQueue> mainQueue_;
};

}  // namespace quillmar::dispatch
