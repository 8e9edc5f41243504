#pragma once
// The dispatch backend of the running program: the main queue is driven by the program's main
// loop (see MainQueue), every other queue runs on a thread of its own (SerialQueue), and one
// timer thread hands scheduled items to their queues when their deadlines come.

#include <memory>

#include "dispatch/dispatcher.hpp"
#include "dispatch/main_queue.hpp"

namespace quillmar::dispatch {

class ThreadDispatcher final : public Dispatcher {
  public:
    ThreadDispatcher();
    // Stops the timer thread; items not yet due are dropped.
    ~ThreadDispatcher() override;

    ThreadDispatcher(const ThreadDispatcher&) = delete;
    ThreadDispatcher& operator=(const ThreadDispatcher&) = delete;

    const std::shared_ptr<DispatchQueue>& mainQueue() override { return mainQueue_; }
    // The same queue with its driving operations.
    MainQueue& mainQueueDriver() { return *mainDriver_; }

    // A queue may be released from one of its own items: it is then destroyed on a helper
    // thread, which cannot wait for itself.
    std::shared_ptr<DispatchQueue> makeQueue(std::string label,
                                             QueueKind kind = QueueKind::serial) override;

    void asyncAt(std::shared_ptr<DispatchQueue> queue, MonotonicTime deadline,
                 std::shared_ptr<DispatchWorkItem> item) override;

    MonotonicTime now() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }

  private:
    class TimerThread;

    std::shared_ptr<MainQueue> mainDriver_;
    std::shared_ptr<DispatchQueue> mainQueue_;
    std::unique_ptr<TimerThread> timers_;
};

// The program's dispatcher, created on first use and never destroyed (worker threads may still
// use it while the process exits).
ThreadDispatcher& processDispatcher();

}  // namespace quillmar::dispatch
