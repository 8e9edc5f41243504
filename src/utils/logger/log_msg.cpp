#include "utils/logger/log_msg.hpp"

#include <fmt/format.h>
#include <chrono>
#include <thread>

#include "lib.hpp"
#include "utils/logger/detail_bounds.hpp"
#include "utils/logger/record_tasks.hpp"

namespace vantic {

void log_msg(std::string message, std::optional<CoreLogLevel> level,
             std::optional<nlohmann::json> context, std::optional<std::string> file,
             std::optional<std::uint32_t> line) {
    CoreLogRequest request{
        .message = std::move(message),
        .file = file ? std::move(*file) : std::string("unkown file"),
        .line = line.value_or(0),
        .level = level.value_or(CoreLogLevel::Info),
        .context = std::move(context),
    };
    if (request.file.find("reqwest") != std::string::npos) {
        return;
    }
    if (request.context) {
        // Cut here, not when the record is written: a burst of huge details from a peer would
        // otherwise sit whole in the queue until the record task gets to them.
        cut_long_details_in_place(*request.context);
    }
    if (const auto runtime = get_tokio_handle()) {
        submit_log_request(*runtime, std::move(request));
    } else {
        // No runtime (before start-up, or after a failed one): write it here and carry on.
        write_log_request(request);
    }
}

std::string redacted(std::string_view secret) {
    return fmt::format("<redacted {} bytes>", secret.size());
}

namespace internal {

void wait_for_pending_log_records() {
    const auto runtime = get_tokio_handle();
    while (log_requests_pending()) {
        // Records promised to a deferring thread's idle moment are not left to wait for it.
        if (runtime) {
            start_record_task_if_records_queued(*runtime);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace internal
}  // namespace vantic
