/*
 * Keeps one per-thread pointer to the running queue; each scope saves the old value and restores
 * it on exit, so scopes nest.
 */
#include "dispatch/current_queue.hpp"

namespace quillmar::dispatch {

namespace {
thread_local DispatchQueue* runningQueue = nullptr;
}

DispatchQueue* currentQueue() {
    return runningQueue;
}

CurrentQueueScope::CurrentQueueScope(DispatchQueue* queue) : previous_(runningQueue) {
    runningQueue = queue;
}

CurrentQueueScope::~CurrentQueueScope() {
    runningQueue = previous_;
}

}  // namespace quillmar::dispatch
