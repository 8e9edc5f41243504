/*
 * Gives each queue one worker thread that pops items from a deque under a mutex and runs them with
 * the lock released. The submitted and finished counters let waitUntilDrained wait for the items
 * queued before the call. The destructor sets stopping_ and joins the worker, which returns only
 * once the deque is empty.
 */
#include "dispatch/serial_queue.hpp"

#include <pthread.h>

#include "dispatch/current_queue.hpp"

namespace quillmar::dispatch {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        // The worker keeps running queued items after this and exits only when none are left.
        stopping_ = true;
    }
    workAvailable_.notify_one();
    worker_.join();
}

void SerialQueue::async(WorkItem work) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
        ++submitted_;
    }
    workAvailable_.notify_one();
}

bool SerialQueue::waitUntilDrained(std::chrono::milliseconds timeout) {
    // On the worker thread, the wait would be for this very item to finish.
    if (std::this_thread::get_id() == worker_.get_id()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    // With 3 items submitted so far, it waits until finished_ reaches 3.
    const std::uint64_t target = submitted_;
    const auto reached = [&] { return finished_ >= target; };
    if (timeout == std::chrono::milliseconds::max()) {
        itemFinished_.wait(lock, reached);
        return true;
    }
    return itemFinished_.wait_for(lock, timeout, reached);
}

void SerialQueue::run() {
    // Thread names are limited to 15 characters; keep the tail, which is the distinctive part.
    const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(pthread_self(), name.c_str());
    // Marks the worker as this queue for its whole life, so currentQueue reports it inside every
    // item.
    const CurrentQueueScope current(this);

    std::unique_lock lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [this] { return stopping_ || !items_.empty(); });
        if (items_.empty()) {
            return;  // stopping, and everything queued has run
        }
        WorkItem work = std::move(items_.front());
        items_.pop_front();
        // The lock is released while the item runs, so the item and other threads can call async
        // or waitUntilDrained.
        lock.unlock();
        work();
        work = nullptr;  // release what the item captured before reporting it finished
        lock.lock();
        // Counted only after the item's captures are gone, so a waiter that wakes sees them
        // released.
        ++finished_;
        itemFinished_.notify_all();
    }
}

std::unique_ptr<DispatchQueue> makeSerialQueue(std::string label) {
    return std::make_unique<SerialQueue>(std::move(label));
}

}  // namespace quillmar::dispatch
