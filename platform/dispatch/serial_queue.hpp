#pragma once
// The thread backend of DispatchQueue: each queue owns one worker thread.
//
// Destroying a queue runs the items still queued, then joins the worker, so an object that owns
// its queue shuts down cleanly and loses no work. Process-wide singletons that own a queue are
// never destroyed; their worker simply ends with the process. A queue must not be destroyed by
// one of its own items.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "dispatch/dispatch_queue.hpp"

namespace quillmar::dispatch {

class SerialQueue final : public DispatchQueue {
  public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const override { return label_; }
    void async(WorkItem work) override;
    using DispatchQueue::waitUntilDrained;
    bool waitUntilDrained(std::chrono::milliseconds timeout) override;

  private:
    void run();

    const std::string label_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable itemFinished_;
    std::deque<WorkItem> items_;
    std::uint64_t submitted_ = 0;  // items ever submitted
    std::uint64_t finished_ = 0;   // items that have run
    bool stopping_ = false;
    std::thread worker_;  // last: starts once everything above is ready
};

// A new thread-backed serial queue.
std::unique_ptr<DispatchQueue> makeSerialQueue(std::string label);

}  // namespace quillmar::dispatch
