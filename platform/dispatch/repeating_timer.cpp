/*
 * Runs a block on a queue at a fixed interval. The timer owns a shared State. Each tick is a
 * DispatchWorkItem that holds only a weak reference to the State, and arm schedules it through the
 * dispatcher. After the block runs, tick arms the next deadline. cancel sets a flag and cancels
 * the pending item, both under the State's mutex.
 */
#include "dispatch/repeating_timer.hpp"

#include <atomic>
#include <mutex>

namespace quillmar::dispatch {

struct RepeatingTimer::State : std::enable_shared_from_this<State> {
    State(Dispatcher& dispatcher, std::shared_ptr<DispatchQueue> queue, Duration interval,
          WorkItem block)
        : dispatcher(dispatcher),
          queue(std::move(queue)),
          interval(interval),
          block(std::move(block)) {}

    void arm(MonotonicTime deadline) {
        // The weak reference lets a destroyed timer free its State; an item that fires afterwards
        // finds nothing and does nothing.
        std::weak_ptr<State> weak = shared_from_this();
        auto item = DispatchWorkItem::make([weak, deadline] {
            if (auto self = weak.lock()) {
                self->tick(deadline);
            }
        });
        {
            std::lock_guard lock(mutex);
            // A cancel between a tick and its re-arm stops the chain here.
            if (cancelled) {
                return;
            }
            // Kept so that cancel can reach the one item currently scheduled.
            pending = item;
        }
        dispatcher.asyncAt(queue, deadline, std::move(item));
    }

    void tick(MonotonicTime deadline) {
        if (isCancelled()) {
            return;
        }
        block();
        // The block itself may have cancelled the timer.
        if (isCancelled()) {
            return;
        }
        // With a 10 ms interval and a deadline of 100, next is 110. If now is 135, next becomes
        // 145, and 110, 120 and 130 are skipped.
        MonotonicTime next = deadline + interval;
        const MonotonicTime now = dispatcher.now();
        if (next <= now) {
            next = now + interval;  // the queue fell behind: skip the missed ticks
        }
        arm(next);
    }

    void cancel() {
        std::shared_ptr<DispatchWorkItem> item;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            // The item is cancelled after the lock is released.
            item = std::move(pending);
        }
        if (item) {
            item->cancel();
        }
    }

    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }

    Dispatcher& dispatcher;
    const std::shared_ptr<DispatchQueue> queue;
    const Duration interval;
    const WorkItem block;

    std::mutex mutex;
    bool cancelled = false;
    std::shared_ptr<DispatchWorkItem> pending;
};

RepeatingTimer::RepeatingTimer(Dispatcher& dispatcher, std::shared_ptr<DispatchQueue> queue,
                               Duration interval, WorkItem block)
    : state_(std::make_shared<State>(
          dispatcher, std::move(queue),
          interval > Duration::zero() ? interval : Duration(std::chrono::milliseconds(1)),
          std::move(block))) {
    // The first deadline is one interval after construction.
    state_->arm(dispatcher.now() + state_->interval);
}

RepeatingTimer::~RepeatingTimer() {
    cancel();
}

void RepeatingTimer::cancel() {
    state_->cancel();
}

bool RepeatingTimer::isCancelled() const {
    return state_->isCancelled();
}

}  // namespace quillmar::dispatch
