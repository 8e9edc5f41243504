#pragma once
// The utility client's own thread: one io_context that a single thread runs for the life of the
// process. Everything the client does (scan, handshake, reading, sealing, writing, the
// application's event callback) runs there in turn, so no step waits for another thread to
// wake up.

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <functional>

namespace vantic {

struct ClientThreadHooks {
    // Runs first, on the new thread.
    std::function<void()> on_start;
    // Asked each time the thread runs out of work: whether on_quiet is wanted.
    std::function<bool()> wants_quiet_call;
    // Runs on the thread once it has had nothing to do for `quiet_period` after a time
    // wants_quiet_call said yes; never in the middle of a burst of work.
    std::function<void()> on_quiet;
    std::chrono::microseconds quiet_period{1000};
};

// Starts the thread (call once per process); it and its io_context are never destroyed.
boost::asio::any_io_executor start_client_thread(ClientThreadHooks hooks);

}  // namespace vantic
