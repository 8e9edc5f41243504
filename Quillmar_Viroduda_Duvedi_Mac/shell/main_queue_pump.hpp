#pragma once
// Runs the main dispatch queue inside the Qt event loop: whenever work arrives from any thread,
// one coalesced event is posted to a main-thread object, whose handler runs what is pending.
// Blocks thus interleave with the toolkit's own events, in their FIFO order.

#include <memory>

namespace quillmar::dispatch {
class MainQueue;
}

namespace quillmar {

class MainQueuePump {
  public:
    // Installs the wake handler on `queue` and runs what is already pending once the loop
    // turns. Create it on the main thread after the QCoreApplication.
    explicit MainQueuePump(dispatch::MainQueue& queue);
    // Stops, when not stopped yet.
    ~MainQueuePump();
    MainQueuePump(const MainQueuePump&) = delete;
    MainQueuePump& operator=(const MainQueuePump&) = delete;

    // Removes the wake handler; once it returns nothing is posted any more, also by wakes that
    // were already on their way, and pending events run nothing. Main thread.
    void stop();

  private:
    struct Shared;
    class Receiver;

    dispatch::MainQueue& queue_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Receiver> receiver_;
};

}  // namespace quillmar
