#include "main_queue_pump.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <mutex>

#include "dispatch/main_queue.hpp"

namespace quillmar {
namespace {

const QEvent::Type kRunPendingEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// What the wake handler, called on any thread, shares with the pump.
struct MainQueuePump::Shared {
    std::mutex mutex;
    bool alive = true;                // under `mutex`
    QObject* target = nullptr;        // under `mutex`; valid while alive
    std::atomic<bool> posted{false};  // one event in flight at a time

    void wake() {
        if (posted.exchange(true, std::memory_order_acq_rel)) {
            return;  // the event in flight will run this work too
        }
        std::lock_guard lock(mutex);
        if (alive) {
            QCoreApplication::postEvent(target, new QEvent(kRunPendingEvent));
        }
    }
};

class MainQueuePump::Receiver final : public QObject {
  public:
    Receiver(dispatch::MainQueue& queue, std::shared_ptr<Shared> shared)
        : queue_(queue), shared_(std::move(shared)) {}

    bool event(QEvent* event) override {
        bool alive;
        {
            // Taken before the event is touched: the event was built under this lock on the
            // posting thread, and Qt's own hand-over is invisible to thread checkers.
            std::lock_guard lock(shared_->mutex);
            alive = shared_->alive;
        }
        if (event->type() != kRunPendingEvent) {
            return QObject::event(event);
        }
        // Cleared before running, so work queued meanwhile posts a fresh event.
        shared_->posted.store(false, std::memory_order_release);
        if (alive) {
            queue_.runPending();
        }
        return true;
    }

  private:
    dispatch::MainQueue& queue_;
    std::shared_ptr<Shared> shared_;
};

MainQueuePump::MainQueuePump(dispatch::MainQueue& queue)
    : queue_(queue),
      shared_(std::make_shared<Shared>()),
      receiver_(std::make_unique<Receiver>(queue, shared_)) {
    shared_->target = receiver_.get();
    queue_.setWakeHandler([shared = shared_] { shared->wake(); });
    shared_->wake();  // what was queued before the pump existed
}

MainQueuePump::~MainQueuePump() {
    stop();
}

void MainQueuePump::stop() {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->alive) {
            return;
        }
        shared_->alive = false;
        shared_->target = nullptr;
    }
    queue_.setWakeHandler(nullptr);
}

}  // namespace quillmar
