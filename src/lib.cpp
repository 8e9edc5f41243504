/*
 * Starts the core library: loads a .env file from the working directory, installs a dual logger,
 * builds a boost::asio thread pool and publishes it through an atomic pointer, then starts the
 * utility WebSocket client on it. The pool pointer is set by compare-and-swap, so repeated or
 * concurrent start-ups keep the first pool. get_tokio_handle reads the pointer with acquire
 * ordering and hands out executors on that pool. Every outcome is reported as a compact JSON
 * object.
 */
#include "lib.hpp"

#include <atomic>
#include <boost/asio/thread_pool.hpp>
#include <boost/system/system_error.hpp>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "app_error.hpp"
#include "utils/common/env_file.hpp"
#include "utils/logger/dual_logger.hpp"
#include "utils/logger/facade.hpp"
#include "utils/websocketclient/utility_client.hpp"

namespace vantic {
namespace {

constexpr std::string_view kLibTarget = "quilmar_all_vantic";
constexpr std::string_view kLibFile = "src/lib.cpp";

// TOKIO_RUNTIME: written at most once and never replaced or destroyed, so every handle given
// out stays usable, and worker threads never meet a destroyed pool while the process exits.
constinit std::atomic<boost::asio::thread_pool*> g_runtime{nullptr};

std::string init_result_json(bool success, const std::optional<std::string>& error) {
    nlohmann::ordered_json answer;
    answer["success"] = success;
    answer["error"] = error ? nlohmann::ordered_json(*error) : nullptr;
    answer["details"] = nullptr;
    // An indent of -1 gives compact output, and the replace handler substitutes invalid UTF-8 in
    // the error text instead of throwing.
    return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void load_env_file_from_working_directory() {
    std::error_code ec;
    // A failure here is ignored: start-up goes on without an environment file.
    const auto cwd = std::filesystem::current_path(ec);
    if (!ec) {
        load_env_file(cwd);
    }
}

// Builds the runtime, or answers the failure text that start-up reports.
Result<boost::asio::thread_pool*, std::string> build_runtime() {
    try {
        return new boost::asio::thread_pool(internal::runtime_worker_threads());
    } catch (const boost::system::system_error& error) {
        return "Failed to create Tokio runtime: " + error.code().message();
    } catch (const std::exception& error) {
        return std::string("Failed to create Tokio runtime: ") + error.what();
    }
}

}  // namespace

namespace internal {
std::size_t runtime_worker_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0 when the count is unknown; at least one worker is asked
    // for.
    return cores == 0 ? 1 : cores;
}
}  // namespace internal

std::optional<boost::asio::any_io_executor> get_tokio_handle() {
    auto* runtime = g_runtime.load(std::memory_order_acquire);
    if (runtime == nullptr) {
        return std::nullopt;
    }
    return boost::asio::any_io_executor(runtime->get_executor());
}

std::string quillmar_vantic_init_json() {
    load_env_file_from_working_directory();
    VANTIC_FACADE_INFO(kLibTarget, kLibFile, "Quillmar_all_vantic init called...");
    VANTIC_FACADE_INFO(kLibTarget, kLibFile, "Quillmar_all_vantic init_logger called...");

    auto logger = std::make_unique<DualLogger>(build_core_console_logger());
    // On failure set_logger returns an error text, and the unique_ptr frees the logger on return.
    if (auto install_error = facade::set_logger(logger.get())) {
        const std::string text = "Logger init failed: " + *install_error;
        VANTIC_FACADE_ERROR(kLibTarget, kLibFile, "{}", text);
        return init_result_json(false, text);
    }
    // Ownership passes to the facade only after set_logger succeeded, and the logger is never
    // freed afterwards.
    logger.release();  // installed for the rest of the process
    facade::set_max_level(facade::LevelFilter::Error);

    auto built = build_runtime();
    if (!built) {
        // No runtime: this record is written synchronously (see log_msg).
        VANTIC_FACADE_ERROR(kLibTarget, kLibFile, "{}", built.error());
        return init_result_json(false, AppError::internal(built.error()).display());
    }
    std::unique_ptr<boost::asio::thread_pool> set_aside;
    boost::asio::thread_pool* expected = nullptr;
    // A caller that loses the race keeps its new pool in set_aside instead of publishing it; the
    // first pool stays in place.
    if (!g_runtime.compare_exchange_strong(expected, built.value(), std::memory_order_acq_rel)) {
        set_aside.reset(built.value());
        VANTIC_FACADE_INFO(kLibTarget, kLibFile,
                           "Tokio runtime already initialized; skipping re-initialization.");
    }

    VANTIC_FACADE_INFO(kLibTarget, kLibFile, "Starting WebSocket client...");
    // This reads back the published pool, which after a lost race is the earlier one, so the
    // client task runs on the pool that stays.
    if (auto runtime = get_tokio_handle()) {
        spawn_utility_client_task(*runtime);
    }
    VANTIC_FACADE_INFO(kLibTarget, kLibFile, "WebSocket client started in background task.");
    VANTIC_FACADE_INFO(kLibTarget, kLibFile, "Initializing Vantic core library...");
    VANTIC_FACADE_INFO(kLibTarget, kLibFile, "Vantic core library initialized successfully");

    std::string answer = init_result_json(true, std::nullopt);
    // The unused pool is stopped and joined only after the answer is built; stop abandons its
    // unrun work, and join waits for its threads.
    if (set_aside) {
        set_aside->stop();
        set_aside->join();
    }
    return answer;
}

}  // namespace vantic
