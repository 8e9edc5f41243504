#pragma once
// A serial dispatch queue: work items submitted to it run one at a time, in submission order.
// This is the interface every backend implements; code that only submits work depends on it
// alone, so a backend can be swapped (for example for tests that drive time themselves).

#include <chrono>
#include <functional>
#include <string>

namespace quillmar::dispatch {

using WorkItem = std::function<void()>;

class DispatchQueue {
  public:
    virtual ~DispatchQueue() = default;

    // The name given at creation, e.g. "com.quillmar.logger".
    virtual const std::string& label() const = 0;

    // Submits a work item and returns at once. Items run one at a time, in submission order.
    // Work items must not throw: an escaping exception ends the process.
    virtual void async(WorkItem work) = 0;

    // Waits until every item submitted before this call has run. Returns false when `timeout`
    // passed first. Called from one of the queue's own items it cannot wait for itself and
    // returns false at once.
    virtual bool waitUntilDrained(std::chrono::milliseconds timeout) = 0;

    // Waits without a time limit; same rules as above.
    void waitUntilDrained() { waitUntilDrained(std::chrono::milliseconds::max()); }
};

}  // namespace quillmar::dispatch
