#pragma once
// The outbound channel: a bounded first-in, first-out queue of texts from the application.
// Any thread may push without waiting; the client task is the only consumer and lives as long
// as the process, so the queue never closes. Texts left when a connection ends stay queued for
// the next one.

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "utils/websocketclient/doorbell.hpp"

namespace vantic {

inline constexpr std::size_t kOutboundCapacity = 64;

enum class PushResult { Queued, Full };

class OutboundQueue {
  public:
    // `consumer_bell` is rung after every accepted text.
    OutboundQueue(std::size_t capacity, Doorbell& consumer_bell);
    OutboundQueue(const OutboundQueue&) = delete;
    OutboundQueue& operator=(const OutboundQueue&) = delete;

    PushResult try_push(std::string text);
    std::optional<std::string> try_pop();
    bool has_items() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::string> items_;
    // items_.size(), written under the mutex: the consumer's "anything queued?" takes no lock,
    // so it never makes a pushing caller wait (or wait itself) for the other.
    std::atomic<std::size_t> size_{0};
    const std::size_t capacity_;
    Doorbell& consumer_bell_;
};

// OUTBOUND_SENDER: set once by the client task; null until then.
OutboundQueue* outbound_sender();
// Stores `queue` when the slot is empty; false when it was already set (the slot keeps its own).
bool set_outbound_sender(OutboundQueue* queue);

}  // namespace vantic
