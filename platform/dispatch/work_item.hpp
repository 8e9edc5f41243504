#pragma once
// A block that can be scheduled (typically after a delay) and cancelled before it runs.
// Cancelling is final: a cancelled item never runs its block, also when it was already due and
// waiting in its queue. Cancelling one that already ran has no effect.

#include <atomic>
#include <memory>

#include "dispatch/dispatch_queue.hpp"

namespace quillmar::dispatch {

class DispatchWorkItem {
  public:
    explicit DispatchWorkItem(WorkItem block) : block_(std::move(block)) {}

    static std::shared_ptr<DispatchWorkItem> make(WorkItem block) {
        return std::make_shared<DispatchWorkItem>(std::move(block));
    }

    DispatchWorkItem(const DispatchWorkItem&) = delete;
    DispatchWorkItem& operator=(const DispatchWorkItem&) = delete;

    // Runs the block unless the item has been cancelled.
    void perform() {
        if (!cancelled_.load(std::memory_order_acquire)) {
            block_();
        }
    }

    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

  private:
    const WorkItem block_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace quillmar::dispatch
