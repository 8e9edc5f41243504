/*
 * Gives tests a dispatcher whose clock moves only on demand. One State under one mutex holds the
 * elapsed time, the queued items of every queue in a single submission-order deque, and the
 * scheduled items keyed by deadline and sequence. Nothing runs on its own. runOne and runUntilIdle
 * run queued items on the calling thread. advance moves the clock through each due deadline in
 * turn, and moveClock enqueues due items as they fall due. Queue objects share the State, and
 * waitUntilDrained runs queued items itself rather than blocking.
 */
#include "dispatch/virtual_dispatcher.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace quillmar::dispatch {

namespace {
// Bounds runUntilIdle so that items which keep queuing more items throw instead of looping
// forever.
constexpr std::size_t kMaxItemsPerRun = 1'000'000;
}

struct VirtualDispatcher::State {
    struct Queued {
        // A strong reference keeps the queue alive while its item waits.
        std::shared_ptr<Queue> queue;
        WorkItem work;
    };
    struct Scheduled {
        std::shared_ptr<DispatchQueue> queue;
        std::shared_ptr<DispatchWorkItem> item;
    };
    using ScheduleKey = std::pair<MonotonicTime, std::uint64_t>;

    explicit State(WallTime wallStart) : wallStart(wallStart) {}

    // Takes everything still waiting, to be released by the caller outside the lock.
    std::pair<std::deque<Queued>, std::multimap<ScheduleKey, Scheduled>> takeAll() {
        std::lock_guard lock(mutex);
        return {std::exchange(queued, {}), std::exchange(scheduled, {})};
    }

    mutable std::mutex mutex;
    // now() is this fixed point plus elapsed.
    const MonotonicTime start{std::chrono::hours(1)};
    const WallTime wallStart;
    Duration elapsed{0};
    // One shared deque keeps each queue serial and interleaves queues in global submission order.
    std::deque<Queued> queued;  // every queue's items, in submission order
    std::multimap<ScheduleKey, Scheduled> scheduled;
    std::uint64_t nextSequence = 0;
    // Nonzero means some item is running, because every item runs inside runOneOf.
    int running = 0;  // items running right now (nested runs included)
};

class VirtualDispatcher::Queue final : public DispatchQueue,
                                       public std::enable_shared_from_this<Queue> {
  public:
    Queue(std::shared_ptr<State> state, std::string label)
        : state_(std::move(state)), label_(std::move(label)) {}

    const std::string& label() const override { return label_; }
    // Lets moveClock tell this dispatcher's queues from those of another.
    const State* owner() const { return state_.get(); }

    void async(WorkItem work) override {
        std::lock_guard lock(state_->mutex);
        enqueueLocked(std::move(work));
    }

    void enqueueLocked(WorkItem work) {  // under the state's lock
        // shared_from_this needs the Queue to be owned by a shared_ptr, which the constructor and
        // makeQueue both ensure.
        state_->queued.push_back({shared_from_this(), std::move(work)});
        ++submitted_;
    }

    // Runs the test's queues until this queue's items submitted so far have run. From inside
    // an item it cannot do that and returns false.
    bool waitUntilDrained(std::chrono::milliseconds) override {
        std::uint64_t target;
        {
            std::lock_guard lock(state_->mutex);
            // Called from inside an item, running the queue's items here would nest within that
            // item, so it refuses.
            if (state_->running > 0) {
                return false;
            }
            target = submitted_;
        }
        // It runs the oldest items of any queue until this queue's count is reached. If two items
        // of B precede one of A, draining A runs all three.
        for (;;) {
            {
                std::lock_guard lock(state_->mutex);
                if (finished_ >= target) {
                    return true;
                }
            }
            runOneOf(state_);
        }
    }

    void markFinished() { ++finished_; }  // under the state's lock

    // Runs the oldest queued item of any queue; false when none was queued.
    static bool runOneOf(const std::shared_ptr<State>& state) {
        State::Queued next;
        {
            std::lock_guard lock(state->mutex);
            if (state->queued.empty()) {
                return false;
            }
            next = std::move(state->queued.front());
            state->queued.pop_front();
            // Raised before the lock is dropped, so a waitUntilDrained called from inside the item
            // sees it.
            ++state->running;
        }
        {
            // The scope ends before the counters change, so currentQueue is restored first.
            const CurrentQueueScope current(next.queue.get());
            next.work();
            next.work = nullptr;  // release what the item captured before it counts as run
        }
        std::lock_guard lock(state->mutex);
        --state->running;
        next.queue->markFinished();
        return true;
    }

  private:
    const std::shared_ptr<State> state_;
    const std::string label_;
    std::uint64_t submitted_ = 0;  // under the state's lock
    std::uint64_t finished_ = 0;   // under the state's lock
};

WallTime VirtualDispatcher::defaultWallStart() {
    // 2026-01-31T12:00:00Z
    return WallTime(std::chrono::sys_days(std::chrono::year(2026) / 1 / 31) +
                    std::chrono::hours(12));
}

// The main queue shares the same State, so it interleaves with every queue made later.
VirtualDispatcher::VirtualDispatcher(WallTime wallStart)
    : state_(std::make_shared<State>(wallStart)),
      mainQueue_(std::make_shared<Queue>(state_, "main")) {}

VirtualDispatcher::~VirtualDispatcher() {
    // Items may own queues and objects whose destruction queues nothing more; they are
    // released here, after the lock is gone.
    auto dropped = state_->takeAll();
    // Assigning empty destroys the taken items here, with the lock already released.
    dropped = {};
}

std::shared_ptr<DispatchQueue> VirtualDispatcher::makeQueue(std::string label, QueueKind) {
    // The kind is ignored, because every queue runs one item at a time.
    return std::make_shared<Queue>(state_, std::move(label));
}

void VirtualDispatcher::asyncAt(std::shared_ptr<DispatchQueue> queue, MonotonicTime deadline,
                                std::shared_ptr<DispatchWorkItem> item) {
    std::lock_guard lock(state_->mutex);
    // The sequence breaks ties, so items with equal deadlines fire in the order they were
    // scheduled.
    state_->scheduled.emplace(State::ScheduleKey{deadline, state_->nextSequence++},
                              State::Scheduled{std::move(queue), std::move(item)});
}

MonotonicTime VirtualDispatcher::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->start + state_->elapsed;
}

WallTime VirtualDispatcher::wallNow() const {
    std::lock_guard lock(state_->mutex);
    // Wall time moves by the same elapsed amount, truncated to the system clock's resolution.
    return state_->wallStart + std::chrono::duration_cast<WallTime::duration>(state_->elapsed);
}

bool VirtualDispatcher::runOne() {
    return Queue::runOneOf(state_);
}

std::size_t VirtualDispatcher::runUntilIdle() {
    std::size_t count = 0;
    while (runOne()) {
        // The millionth item run in one call throws.
        if (++count >= kMaxItemsPerRun) {
            throw std::runtime_error("VirtualDispatcher: work keeps arriving");
        }
    }
    return count;
}

void VirtualDispatcher::advance(Duration delay) {
    // Work already queued runs before the clock moves.
    runUntilIdle();
    // The target is fixed at the start, so items scheduled during the advance still fire if their
    // deadlines fall within it.
    const MonotonicTime target = now() + delay;
    for (;;) {
        std::optional<MonotonicTime> nextDeadline;
        {
            std::lock_guard lock(state_->mutex);
            // From 0, advancing 10 s with items at 3 s and 7 s moves to 3 and runs, then to 7 and
            // runs, then to 10. An item the 3 s item schedules for 5 s runs in between.
            if (!state_->scheduled.empty() && state_->scheduled.begin()->first.first <= target) {
                nextDeadline = state_->scheduled.begin()->first.first;
            }
        }
        if (!nextDeadline) {
            break;
        }
        // A deadline already in the past moves the clock by zero.
        moveClock(std::max(Duration::zero(), *nextDeadline - now()));
        runUntilIdle();
    }
    moveClock(std::max(Duration::zero(), target - now()));
}

void VirtualDispatcher::moveClock(Duration delay) {
    // Released or handed over after the lock is gone.
    std::deque<State::Scheduled> cancelled;
    std::deque<State::Scheduled> foreign;
    {
        std::lock_guard lock(state_->mutex);
        // A negative delay leaves the clock unchanged.
        state_->elapsed += std::max(delay, Duration::zero());
        const MonotonicTime current = state_->start + state_->elapsed;
        while (!state_->scheduled.empty() && state_->scheduled.begin()->first.first <= current) {
            State::Scheduled due = std::move(state_->scheduled.begin()->second);
            state_->scheduled.erase(state_->scheduled.begin());
            if (due.item->isCancelled()) {
                // Cancelled entries are destroyed after the lock is released.
                cancelled.push_back(std::move(due));
                continue;
            }
            auto* queue = dynamic_cast<Queue*>(due.queue.get());
            // A queue of another dispatcher or backend is handed its item after this lock is
            // released, never while holding it.
            if (queue == nullptr || queue->owner() != state_.get()) {
                foreign.push_back(std::move(due));
                continue;
            }
            // Checked again when it runs: a cancel while it waits in the queue still stops it.
            queue->enqueueLocked([item = std::move(due.item)] { item->perform(); });
        }
    }
    for (auto& due : foreign) {
        due.queue->async([item = std::move(due.item)] { item->perform(); });
    }
}

std::size_t VirtualDispatcher::queuedCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->queued.size();
}

std::size_t VirtualDispatcher::scheduledCount() const {
    std::lock_guard lock(state_->mutex);
    std::size_t count = 0;
    for (const auto& [key, entry] : state_->scheduled) {
        // Cancelled items stay in the map until the clock passes them; they are simply not
        // counted.
        count += entry.item->isCancelled() ? 0 : 1;
    }
    return count;
}

std::optional<Duration> VirtualDispatcher::timeUntilNextScheduled() const {
    std::lock_guard lock(state_->mutex);
    for (const auto& [key, entry] : state_->scheduled) {
        if (!entry.item->isCancelled()) {
            // This is negative when an item was scheduled in the past and the clock has not moved
            // since.
            return key.first - (state_->start + state_->elapsed);
        }
    }
    return std::nullopt;
}

}  // namespace quillmar::dispatch
