/*
 * A bounded queue guarded by a mutex, plus an atomic mirror of its size so the consumer can test
 * for items without locking. A push rings the consumer's doorbell only after releasing the lock. A
 * process-wide atomic slot holds the one queue the application pushes to, set once with a
 * compare-exchange.
 */
#include "utils/websocketclient/outbound_queue.hpp"

#include <atomic>

namespace vantic {
namespace {

std::atomic<OutboundQueue*>& outbound_sender_slot() {
    // constinit makes this constant-initialized, so it is null before any dynamic initialization
    // runs and any thread may read it.
    static constinit std::atomic<OutboundQueue*> slot{nullptr};
    return slot;
}

}  // namespace

OutboundQueue::OutboundQueue(std::size_t capacity, Doorbell& consumer_bell)
    : capacity_(capacity), consumer_bell_(consumer_bell) {}

PushResult OutboundQueue::try_push(std::string text) {
    {
        std::lock_guard lock(mutex_);
        // At capacity the new text is refused; nothing already queued is dropped.
        if (items_.size() >= capacity_) {
            return PushResult::Full;
        }
        items_.push_back(std::move(text));
        size_.store(items_.size(), std::memory_order_release);
    }
    // The doorbell rings outside the lock, so a consumer it wakes does not then block on the
    // mutex.
    consumer_bell_.ring();
    return PushResult::Queued;
}

std::optional<std::string> OutboundQueue::try_pop() {
    // This lock-free check may be stale, so emptiness is checked again under the lock.
    if (!has_items()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (items_.empty()) {
        return std::nullopt;
    }
    std::string text = std::move(items_.front());
    items_.pop_front();
    size_.store(items_.size(), std::memory_order_release);
    return text;
}

bool OutboundQueue::has_items() const {
    return size_.load(std::memory_order_acquire) != 0;
}

OutboundQueue* outbound_sender() {
    return outbound_sender_slot().load(std::memory_order_acquire);
}

bool set_outbound_sender(OutboundQueue* queue) {
    OutboundQueue* expected = nullptr;
    // Only a store into a null slot succeeds; a second call returns false and leaves the first
    // queue in place.
    return outbound_sender_slot().compare_exchange_strong(
        expected, queue, std::memory_order_acq_rel, std::memory_order_acquire);
}

}  // namespace vantic
