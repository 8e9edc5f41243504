/*
 * Runs the main queue's items on whichever thread drives it. async appends an item, counts it and
 * calls the wake handler. runPending runs a snapshot of the queue under a re-entrant drive lock.
 * runUntilStopped sleeps on the same condition variable until work or a stop request arrives. The
 * submitted and finished counters let waitUntilDrained wait for exactly the items queued before
 * it.
 */
#include "dispatch/main_queue.hpp"

#include "dispatch/current_queue.hpp"

namespace quillmar::dispatch {

MainQueue::MainQueue(std::string label) : label_(std::move(label)) {}

void MainQueue::async(WorkItem work) {
    // The handler is copied under the lock but called after it is released, so a handler that
    // queues work or calls setWakeHandler cannot block on mutex_.
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
        ++submitted_;
        wake = wake_;
    }
    changed_.notify_all();
    if (wake) {
        wake();
    }
}

bool MainQueue::waitUntilDrained(std::chrono::milliseconds timeout) {
    // An item waiting for its own queue would wait for itself forever.
    if (currentQueue() == this) {
        return false;
    }
    std::unique_lock lock(mutex_);
    // Only items queued before the call count: with 5 submitted, it returns once finished_ reaches
    // 5, whatever arrives later.
    const std::uint64_t target = submitted_;
    const auto reached = [&] { return finished_ >= target; };
    // The unlimited case waits without a timeout rather than building a deadline from the largest
    // duration.
    if (timeout == std::chrono::milliseconds::max()) {
        changed_.wait(lock, reached);
        return true;
    }
    return changed_.wait_for(lock, timeout, reached);
}

void MainQueue::setWakeHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(handler);
}

std::size_t MainQueue::runPending() {
    // A recursive mutex lets an item on the driving thread call runPending again, while a second
    // thread blocks until the drive ends.
    std::lock_guard drive(driveMutex_);
    const CurrentQueueScope current(this);
    std::size_t count;
    {
        std::lock_guard lock(mutex_);
        // Counted once, so items queued by these items wait for the next call.
        count = items_.size();
    }
    std::size_t ran = 0;
    for (; ran < count; ++ran) {
        WorkItem work;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) {
                break;  // a nested drive has run them
            }
            work = std::move(items_.front());
            items_.pop_front();
        }
        work();
        work = nullptr;  // release what the item captured before reporting it finished
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        changed_.notify_all();
    }
    return ran;
}

void MainQueue::runUntilStopped() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopRequested_ || !items_.empty(); });
            if (stopRequested_) {
                // Cleared so that a later runUntilStopped call runs again instead of returning at
                // once.
                stopRequested_ = false;
                return;
            }
        }
        runPending();
    }
}

void MainQueue::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    changed_.notify_all();
}

}  // namespace quillmar::dispatch
