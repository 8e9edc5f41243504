#pragma once
// The main queue of the thread backend. It has no thread of its own: whoever drives the
// program's main loop runs its items. A plain program calls runUntilStopped() on its main
// thread; an event loop (a toolkit's) installs a wake handler that posts itself a call to
// runPending() whenever work arrives, so blocks interleave with the toolkit's own events.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "dispatch/dispatch_queue.hpp"

namespace quillmar::dispatch {

class MainQueue final : public DispatchQueue {
  public:
    explicit MainQueue(std::string label = "main");

    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    const std::string& label() const override { return label_; }
    void async(WorkItem work) override;
    using DispatchQueue::waitUntilDrained;
    // False at once when called from a main-queue item. It can only succeed while some thread
    // drives the queue.
    bool waitUntilDrained(std::chrono::milliseconds timeout) override;

    // Called, from the submitting thread, after each item is queued. Replaces any earlier one;
    // set it before work arrives. It must only post a request to run the queue, not run it.
    void setWakeHandler(std::function<void()> handler);

    // Runs, on the calling thread, the items queued at the moment of the call (items they queue
    // wait for the next call) and returns how many ran. Only one thread drives at a time; an
    // item may drive the queue again (a modal loop inside a block does), which runs the items
    // queued behind it.
    std::size_t runPending();

    // Runs items as they arrive until requestStop(); the calling thread becomes the main thread.
    void runUntilStopped();
    void requestStop();

  private:
    const std::string label_;
    std::recursive_mutex driveMutex_;  // one driving thread at a time

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<WorkItem> items_;
    std::uint64_t submitted_ = 0;
    std::uint64_t finished_ = 0;
    bool stopRequested_ = false;
    std::function<void()> wake_;
};

}  // namespace quillmar::dispatch
