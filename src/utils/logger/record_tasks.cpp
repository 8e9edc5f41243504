#include "utils/logger/record_tasks.hpp"

#include <array>
#include <atomic>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

#include "utils/logger/logger.hpp"

namespace vantic {
namespace {

struct QueuedRequest {
    CoreLogRequest request;
    std::uint8_t shard = 0;
    QueuedRequest* next = nullptr;
};

// Callers are spread over shards so that they do not all contend for one queue head; a thread
// always uses the same shard, so its own records stay in call order. Each shard also holds the
// written requests whose memory goes back to its callers: it was allocated on their threads,
// and freeing it there keeps the allocator's per-thread caches warm instead of making callers
// and the record task contend for the same allocator locks.
// The last shard belongs to the threads that defer starting tasks (see below), so that no
// other caller finds a queue there that no task has been started for.
constexpr std::size_t kShards = 16;
constexpr std::uint8_t kDeferringShard = kShards - 1;

struct alignas(64) Shard {
    std::atomic<QueuedRequest*> queued{nullptr};  // newest first
    std::atomic<QueuedRequest*> spent{nullptr};
};

// Plain atomics without destructors, so a worker still writing while the process exits never
// meets a destroyed queue. Sequentially consistent: the hand-over between a standing-down task
// and a caller relies on it.
constinit std::array<Shard, kShards> g_shards{};
constinit std::atomic<bool> g_task_scheduled{false};

// A task writes at most this many records before it yields its worker thread to other work.
constexpr std::size_t kRecordsPerRun = 512;

// Requests queued and not yet written. Callers that log faster than the tasks write must not
// grow the backlog without limit: past the bound (as many records as the ring keeps) a caller
// waits briefly for the tasks to catch up, and if they do not (every worker busy), writes its
// own record rather than queue it.
constexpr std::size_t kMaxBacklog = 20'000;
constexpr auto kBacklogWait = std::chrono::milliseconds(50);
constinit std::atomic<std::size_t> g_backlog{0};

// Reserves a place in the backlog; false when the caller should write its record itself.
bool reserve_backlog_place() {
    if (g_backlog.fetch_add(1, std::memory_order_relaxed) < kMaxBacklog) {
        return true;  // the common case reads no clock
    }
    const auto give_up = std::chrono::steady_clock::now() + kBacklogWait;
    do {
        g_backlog.fetch_sub(1, std::memory_order_relaxed);
        if (std::chrono::steady_clock::now() >= give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    } while (g_backlog.fetch_add(1, std::memory_order_relaxed) >= kMaxBacklog);
    return true;
}
constexpr std::size_t kConsoleFlushBytes = 64 * 1024;

// A thread that defers: how many of its records wait for it to start a task.
struct DeferredStarts {
    bool deferring = false;
    std::size_t waiting = 0;
};
thread_local constinit DeferredStarts t_deferred{};

// A deferring thread starts a task itself once this many of its records wait, so that a thread
// that is never idle still has its records written.
constexpr std::size_t kDeferredStartBacklog = 256;

// Set while a deferring thread has taken on starting a task once it is idle. Other callers'
// records then ride on that start: a caller waking a worker would have the worker land next to
// the busy deferring thread and push it off its core in the middle of a round trip. Cleared
// only by the thread keeping the promise, right before it looks at every queue, so a record
// queued while the promise held always finds a task.
constinit std::atomic<bool> g_start_promised{false};

std::uint8_t shard_of_this_thread() {
    if (t_deferred.deferring) {
        return kDeferringShard;
    }
    static constinit std::atomic<std::uint32_t> next_shard{0};
    thread_local const auto shard =
        static_cast<std::uint8_t>(next_shard.fetch_add(1) % (kShards - 1));
    return shard;
}

void free_list(QueuedRequest* list) noexcept {
    while (list != nullptr) {
        std::unique_ptr<QueuedRequest> first(list);
        list = first->next;
    }
}

void push(std::atomic<QueuedRequest*>& head, QueuedRequest* first, QueuedRequest* last) {
    QueuedRequest* old = head.load();
    do {
        last->next = old;
    } while (!head.compare_exchange_weak(old, first));
}

// Takes one shard's queue, oldest first; starts at `cursor` and moves it past the shard taken.
QueuedRequest* take_queued(std::size_t& cursor) {
    for (std::size_t step = 0; step < kShards; ++step) {
        auto& queued = g_shards[(cursor + step) % kShards].queued;
        if (queued.load() == nullptr) {
            continue;
        }
        cursor = (cursor + step + 1) % kShards;
        QueuedRequest* newest_first = queued.exchange(nullptr);
        QueuedRequest* oldest_first = nullptr;
        while (newest_first != nullptr) {
            QueuedRequest* next = newest_first->next;
            newest_first->next = oldest_first;
            oldest_first = newest_first;
            newest_first = next;
        }
        return oldest_first;
    }
    return nullptr;
}

bool all_queues_empty() {
    for (const auto& shard : g_shards) {
        if (shard.queued.load() != nullptr) {
            return false;
        }
    }
    return true;
}

// What one run of a record task has written: console text not yet printed, and the requests
// to hand back to their shards.
class WrittenRequests {
  public:
    void write(QueuedRequest* request) noexcept {
        try {
            get_logger().log(request->request, std::chrono::system_clock::now(), console_);
        } catch (const std::exception&) {
            // A record that cannot be built (out of memory) is lost; the others go on.
        }
        g_backlog.fetch_sub(1, std::memory_order_relaxed);
        auto& [first, last] = spent_[request->shard];
        request->next = first;
        first = request;
        if (last == nullptr) {
            last = request;
        }
        if (console_.out.size() + console_.err.size() > kConsoleFlushBytes) {
            print();
        }
    }

    // Prints the lines (their records are already in the ring) and hands the requests back.
    void finish() noexcept {
        print();
        for (std::size_t shard = 0; shard < kShards; ++shard) {
            auto& [first, last] = spent_[shard];
            if (first != nullptr) {
                push(g_shards[shard].spent, first, last);
                first = last = nullptr;
            }
        }
    }

  private:
    void print() noexcept {
        try {
            logger::Logger::print(console_);
        } catch (const std::exception&) {
        }
    }

    logger::ConsoleText console_;
    std::array<std::pair<QueuedRequest*, QueuedRequest*>, kShards> spent_{};
};

// Runs on the runtime. `taken` holds requests taken by an earlier run and not yet written;
// they are written before anything newer of their shard.
void run_record_task(const boost::asio::any_io_executor& runtime, QueuedRequest* taken,
                     std::size_t cursor) {
    WrittenRequests written;
    for (std::size_t count = 0;; ++count) {
        if (taken == nullptr) {
            taken = take_queued(cursor);
        }
        if (taken == nullptr) {
            written.finish();
            // Callers are quiet: free what they have not taken back yet.
            for (auto& shard : g_shards) {
                free_list(shard.spent.exchange(nullptr));
            }
            // Stand down, unless a caller queued something after the last take while it still
            // saw this task scheduled (and so started none of its own).
            g_task_scheduled.store(false);
            if (all_queues_empty() || g_task_scheduled.exchange(true)) {
                return;
            }
            continue;
        }
        if (count >= kRecordsPerRun) {
            written.finish();
            try {
                boost::asio::post(
                    runtime, [runtime, taken, cursor] { run_record_task(runtime, taken, cursor); });
                return;
            } catch (const std::exception&) {
                count = 0;  // cannot yield; keep writing here
            }
        }
        QueuedRequest* rest = taken->next;
        written.write(taken);
        taken = rest;
    }
}

// Starts a task unless one is scheduled. A scheduled task takes every record queued before it
// stands down: it checks the queues again after clearing the flag.
void start_record_task_unless_scheduled(const boost::asio::any_io_executor& runtime) {
    if (g_task_scheduled.load() || g_task_scheduled.exchange(true)) {
        return;
    }
    try {
        boost::asio::post(runtime, [runtime] { run_record_task(runtime, nullptr, 0); });
    } catch (const std::exception&) {
        // No task can be started: write what is queued here, as without a runtime.
        WrittenRequests written;
        std::size_t cursor = 0;
        while (QueuedRequest* taken = take_queued(cursor)) {
            while (taken != nullptr) {
                QueuedRequest* rest = taken->next;
                written.write(taken);
                taken = rest;
            }
        }
        written.finish();
        g_task_scheduled.store(false);
    }
}

}  // namespace

void write_log_request(const CoreLogRequest& request) noexcept {
    try {
        get_logger().log(request, std::chrono::system_clock::now());
    } catch (const std::exception&) {
        // A record that cannot be built (out of memory) is lost; the caller goes on.
    }
}

void submit_log_request(const boost::asio::any_io_executor& runtime, CoreLogRequest request) {
    if (!reserve_backlog_place()) {
        write_log_request(request);
        return;
    }
    const std::uint8_t shard_index = shard_of_this_thread();
    Shard& shard = g_shards[shard_index];
    auto* queued = new QueuedRequest{std::move(request), shard_index};

    QueuedRequest* old_head = shard.queued.load();
    do {
        queued->next = old_head;
    } while (!shard.queued.compare_exchange_weak(old_head, queued));

    if (shard.spent.load(std::memory_order_relaxed) != nullptr) {
        free_list(shard.spent.exchange(nullptr));
    }

    if (t_deferred.deferring) {
        if (++t_deferred.waiting < kDeferredStartBacklog) {
            return;
        }
        t_deferred.waiting = 0;
        start_record_task_unless_scheduled(runtime);
        return;
    }
    // A caller that finds its queue empty, no task scheduled and none promised starts one.
    if (old_head != nullptr || g_start_promised.load()) {
        return;
    }
    start_record_task_unless_scheduled(runtime);
}

void defer_record_task_starts_on_this_thread() {
    t_deferred.deferring = true;
}

bool promise_record_task_start_when_idle() {
    if (!t_deferred.deferring) {
        return false;
    }
    // A task started by another caller may have taken this thread's records already; a promise
    // still standing must be kept all the same.
    if (g_start_promised.load() || g_shards[kDeferringShard].queued.load() != nullptr) {
        g_start_promised.store(true);
        return true;
    }
    return false;
}

void start_deferred_record_task(const boost::asio::any_io_executor& runtime) {
    t_deferred.waiting = 0;
    g_start_promised.store(false);
    start_record_task_if_records_queued(runtime);
}

void start_record_task_if_records_queued(const boost::asio::any_io_executor& runtime) {
    if (!all_queues_empty()) {
        start_record_task_unless_scheduled(runtime);
    }
}

std::size_t log_backlog() {
    return g_backlog.load(std::memory_order_relaxed);
}

bool log_requests_pending() {
    return g_task_scheduled.load() || !all_queues_empty();
}

}  // namespace vantic
