#pragma once
// The utility client's own thread: one io_context that a single thread runs for the life of the
// process. Everything the client does (scan, handshake, reading, sealing, writing, the
// application's event callback) runs there in turn, so no step waits for another thread to
// wake up. Just before the thread would sleep it calls `on_idle`.

#include <boost/asio/any_io_executor.hpp>
#include <functional>

namespace vantic {

// Starts the thread (call once per process); it and its io_context are never destroyed.
// `on_thread_start` runs first, on the new thread.
boost::asio::any_io_executor start_client_thread(std::function<void()> on_thread_start,
                                                 std::function<void()> on_idle);

}  // namespace vantic
