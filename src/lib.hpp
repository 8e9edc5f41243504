#pragma once
// Start-up of the core library and the process-wide runtime slot (TOKIO_RUNTIME).

#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <optional>
#include <string>

namespace vantic {

// A handle of the core's thread pool. Empty before a successful start-up: the core never ends
// its host process, so callers that need the runtime fall back or refuse instead.
std::optional<boost::asio::any_io_executor> get_tokio_handle();

// Start-up; returns the compact JSON answer {"success":..,"error":..,"details":..}.
std::string quillmar_vantic_init_json();

namespace internal {
// The number of worker threads start-up gives the runtime (one per core). Not in the C interface.
std::size_t runtime_worker_threads();
}  // namespace internal

}  // namespace vantic
