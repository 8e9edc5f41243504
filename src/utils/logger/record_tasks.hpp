#pragma once
// Hands log requests to the runtime. A caller only links its request into a lock-free list; a
// record task on the runtime takes everything queued so far and writes it, oldest first. A task
// is started only when none is scheduled, so a burst of calls costs one wake-up of a worker
// thread instead of one per record.

#include <boost/asio/any_io_executor.hpp>

#include "utils/logger/log_record.hpp"

namespace vantic {

void submit_log_request(const boost::asio::any_io_executor& runtime, CoreLogRequest request);

// From now on records of the calling thread (a thread that must not pay for waking a worker
// on every burst) start no task at once: they wait until the thread calls
// start_deferred_record_task when it is idle, or until 256 of them wait. Call before the
// thread's first record.
void defer_record_task_starts_on_this_thread();
// On a deferring thread about to wait for its idle moment: whether it must then call
// start_deferred_record_task. When it must, it has promised to: until it does, other callers'
// records wait for that start too instead of each waking a worker.
bool promise_record_task_start_when_idle();
// On a deferring thread that is idle: keeps the promise, starting a task for every queued
// record, if any.
void start_deferred_record_task(const boost::asio::any_io_executor& runtime);

// Starts a task for the queued records unless one is scheduled, without waiting for a
// deferring thread to be idle (a flush).
void start_record_task_if_records_queued(const boost::asio::any_io_executor& runtime);

// Requests queued and not yet written (bounded).
std::size_t log_backlog();

// True while submitted requests are queued or a record task is still writing.
bool log_requests_pending();

// Writes one request now, stamped with the current time. Never throws.
void write_log_request(const CoreLogRequest& request) noexcept;

}  // namespace vantic
