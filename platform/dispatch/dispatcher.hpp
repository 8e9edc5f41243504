#pragma once
// A dispatch backend: the main queue, new queues, blocks scheduled at a deadline, and the clock
// that those deadlines and the program's "now" are read from. Two backends implement it: the
// thread backend of the running program (thread_dispatcher.hpp) and a virtual clock for tests
// (virtual_dispatcher.hpp), where time only moves when the test says so.

#include <chrono>
#include <memory>
#include <string>

#include "dispatch/current_queue.hpp"
#include "dispatch/dispatch_queue.hpp"
#include "dispatch/work_item.hpp"

namespace quillmar::dispatch {

using Duration = std::chrono::nanoseconds;
// Monotonic time: deadlines of scheduled blocks.
using MonotonicTime = std::chrono::steady_clock::time_point;
// Calendar time: timestamps shown to people and written to logs.
using WallTime = std::chrono::system_clock::time_point;

// Seconds as the program states its delays (1.0, 10.0, 20.0...), rounded to nanoseconds.
Duration durationFromSeconds(double seconds);

// A concurrent queue may run its items in any order and at once; running them one at a time
// is one of its allowed schedules, which is what both backends do.
enum class QueueKind { serial, concurrent };

class Dispatcher {
  public:
    virtual ~Dispatcher() = default;

    // The queue of the program's main thread (user interface and model state).
    virtual const std::shared_ptr<DispatchQueue>& mainQueue() = 0;

    // A new queue with its own label.
    virtual std::shared_ptr<DispatchQueue> makeQueue(std::string label,
                                                     QueueKind kind = QueueKind::serial) = 0;

    // Queues `item` on `queue` once `deadline` has come, behind the work already queued there.
    // An item cancelled before it runs never runs.
    virtual void asyncAt(std::shared_ptr<DispatchQueue> queue, MonotonicTime deadline,
                         std::shared_ptr<DispatchWorkItem> item) = 0;

    // The same with a deadline of now + `delay` (a negative delay means now).
    void asyncAfter(std::shared_ptr<DispatchQueue> queue, Duration delay,
                    std::shared_ptr<DispatchWorkItem> item);

    virtual MonotonicTime now() const = 0;
    virtual WallTime wallNow() const = 0;

    // True while the calling code runs as an item of the main queue.
    bool isMainQueueCurrent() { return currentQueue() == mainQueue().get(); }
};

}  // namespace quillmar::dispatch
