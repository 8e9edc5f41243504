#include "dispatch/thread_dispatcher.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "dispatch/serial_queue.hpp"

namespace quillmar::dispatch {

// Holds scheduled items by deadline (ties in scheduling order) and queues each one on its
// target queue when its deadline comes.
class ThreadDispatcher::TimerThread {
  public:
    TimerThread() : thread_([this] { run(); }) {}

    ~TimerThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
        // Items still waiting may hold queues and whatever their blocks captured; release
        // them here, outside the lock.
        std::multimap<Key, Entry> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(entries_);
        }
    }

    void add(std::shared_ptr<DispatchQueue> queue, MonotonicTime deadline,
             std::shared_ptr<DispatchWorkItem> item) {
        {
            std::lock_guard lock(mutex_);
            entries_.emplace(Key{deadline, nextSequence_++},
                             Entry{std::move(queue), std::move(item)});
        }
        changed_.notify_all();
    }

  private:
    using Key = std::pair<MonotonicTime, std::uint64_t>;
    struct Entry {
        std::shared_ptr<DispatchQueue> queue;
        std::shared_ptr<DispatchWorkItem> item;
    };

    void run() {
        pthread_setname_np(pthread_self(), "dispatch.timers");
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (entries_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const MonotonicTime deadline = entries_.begin()->first.first;
            if (std::chrono::steady_clock::now() < deadline) {
                changed_.wait_until(lock, deadline);
                continue;
            }
            Entry due = std::move(entries_.begin()->second);
            entries_.erase(entries_.begin());
            lock.unlock();
            if (!due.item->isCancelled()) {
                // The item checks again when it runs: a cancel that comes while it waits in
                // the queue still stops it.
                due.queue->async([item = due.item] { item->perform(); });
            }
            due = {};
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Key, Entry> entries_;
    std::uint64_t nextSequence_ = 0;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above is ready
};

ThreadDispatcher::ThreadDispatcher()
    : mainDriver_(std::make_shared<MainQueue>()),
      mainQueue_(mainDriver_),
      timers_(std::make_unique<TimerThread>()) {}

ThreadDispatcher::~ThreadDispatcher() = default;

std::shared_ptr<DispatchQueue> ThreadDispatcher::makeQueue(std::string label, QueueKind) {
    // Both kinds run one item at a time (see QueueKind).
    auto queue = std::make_unique<SerialQueue>(std::move(label));
    return std::shared_ptr<DispatchQueue>(queue.release(), [](DispatchQueue* released) {
        std::unique_ptr<DispatchQueue> owned(released);
        if (currentQueue() == released) {
            // Released by its own item: its worker cannot join itself, so another thread
            // destroys it once the item has returned.
            std::thread([doomed = std::move(owned)] {}).detach();
        }
    });
}

void ThreadDispatcher::asyncAt(std::shared_ptr<DispatchQueue> queue, MonotonicTime deadline,
                               std::shared_ptr<DispatchWorkItem> item) {
    timers_->add(std::move(queue), deadline, std::move(item));
}

ThreadDispatcher& processDispatcher() {
    static ThreadDispatcher* const dispatcher = new ThreadDispatcher();  // immortal on purpose
    return *dispatcher;
}

}  // namespace quillmar::dispatch
