#include "utils/websocketclient/client_thread.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <thread>

namespace vantic {
namespace {

namespace asio = boost::asio;

void run_for_ever(asio::io_context& io, const std::function<void()>& on_idle) {
    for (;;) {
        try {
            io.run_one();
            while (io.poll_one() != 0) {
            }
            on_idle();
        } catch (const std::exception&) {
            // The client's own task catches its failures; whatever else escapes a handler must
            // not end the thread that every later handler needs.
        }
    }
}

}  // namespace

asio::any_io_executor start_client_thread(std::function<void()> on_thread_start,
                                          std::function<void()> on_idle) {
    // Immortal, like the runtime: never destroyed while the detached thread may still run.
    static auto* const io = new asio::io_context(1);
    // Keeps run_one waiting while the client has nothing in flight.
    static auto* const work =
        new asio::executor_work_guard<asio::io_context::executor_type>(io->get_executor());
    (void)work;
    std::thread([on_thread_start = std::move(on_thread_start), on_idle = std::move(on_idle)] {
        on_thread_start();
        run_for_ever(*io, on_idle);
    }).detach();
    return io->get_executor();
}

}  // namespace vantic
