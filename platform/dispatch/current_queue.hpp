#pragma once
// Which queue is running the calling code. Every backend marks the thread that runs an item
// of a queue for the duration of that item, so code can ask "am I on the main queue?".

#include "dispatch/dispatch_queue.hpp"

namespace quillmar::dispatch {

// The queue whose item runs on this thread right now; null outside any queue's item.
DispatchQueue* currentQueue();

// Marks the calling thread as running items of `queue` until the scope ends, then restores
// the previous mark (items of one backend may drive another's queue, e.g. in tests).
class CurrentQueueScope {
  public:
    explicit CurrentQueueScope(DispatchQueue* queue);
    ~CurrentQueueScope();

    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

  private:
    DispatchQueue* previous_;
};

}  // namespace quillmar::dispatch
