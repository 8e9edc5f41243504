#include "utils/websocketclient/client_thread.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <exception>
#include <thread>

namespace vantic {
namespace {

namespace asio = boost::asio;

// Runs the handlers as they come; between bursts, arms the quiet timer when asked to. The timer
// calls on_quiet only if nothing else ran since it was armed.
void run_for_ever(asio::io_context& io, const ClientThreadHooks& hooks) {
    asio::steady_timer quiet_timer(io);
    bool armed = false;
    std::uint64_t bursts = 0;
    std::uint64_t armed_after = 0;
    for (;;) {
        try {
            io.run_one();
            while (io.poll_one() != 0) {
            }
            ++bursts;
            if (!armed && hooks.wants_quiet_call()) {
                armed = true;
                armed_after = bursts;
                quiet_timer.expires_after(hooks.quiet_period);
                quiet_timer.async_wait([&](const boost::system::error_code& ec) {
                    armed = false;
                    if (!ec && bursts == armed_after) {
                        hooks.on_quiet();
                    }
                });
            }
        } catch (const std::exception&) {
            // The client's own task catches its failures; whatever else escapes a handler must
            // not end the thread that every later handler needs.
        }
    }
}

}  // namespace

asio::any_io_executor start_client_thread(ClientThreadHooks hooks) {
    // Immortal, like the runtime: never destroyed while the detached thread may still run.
    static auto* const io = new asio::io_context(1);
    // Keeps run_one waiting while the client has nothing in flight.
    static auto* const work =
        new asio::executor_work_guard<asio::io_context::executor_type>(io->get_executor());
    (void)work;
    std::thread([hooks = std::move(hooks)] {
        hooks.on_start();
        run_for_ever(*io, hooks);
    }).detach();
    return io->get_executor();
}

}  // namespace vantic
