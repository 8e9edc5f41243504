#pragma once
// A block that runs on a queue again and again at a fixed interval until the timer is cancelled
// or destroyed. Ticks keep to the original schedule (start + n x interval); ticks missed while
// the queue was busy are not made up, the next one comes one interval later.

#include <memory>

#include "dispatch/dispatcher.hpp"

namespace quillmar::dispatch {

class RepeatingTimer {
  public:
    // Starts at once: the first tick comes `interval` from now. A non-positive interval is
    // treated as one millisecond so that a timer never floods its queue.
    RepeatingTimer(Dispatcher& dispatcher, std::shared_ptr<DispatchQueue> queue, Duration interval,
                   WorkItem block);
    ~RepeatingTimer();

    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // No tick runs after this returns, also one already due (when called on the timer's queue,
    // or when no tick is running at the moment of the call).
    void cancel();
    bool isCancelled() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quillmar::dispatch
