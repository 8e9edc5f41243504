#include "utils/websocketclient/utility_client.hpp"

#include <malloc.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

#include "constants.hpp"
#include "utils/logger/facade.hpp"
#include "utils/logger/record_tasks.hpp"
#include "utils/websocketclient/as_continuation.hpp"
#include "utils/websocketclient/client_connection.hpp"
#include "utils/websocketclient/client_log.hpp"
#include "utils/websocketclient/client_thread.hpp"
#include "utils/websocketclient/doorbell.hpp"
#include "utils/websocketclient/event_delivery.hpp"
#include "utils/websocketclient/inbound_handling.hpp"
#include "utils/websocketclient/outbound_queue.hpp"
#include "utils/websocketclient/outbound_send.hpp"
#include "utils/websocketclient/port_scan.hpp"
#include "utils/websocketclient/utility_client_config.hpp"

namespace vantic {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::awaitable;
using boost::system::error_code;

constexpr std::chrono::milliseconds kReplayDelay{50};
constexpr std::chrono::milliseconds kQuietBeforeRecords{10};

// The executor of the client's own thread, set once by spawn_utility_client_task.
std::optional<asio::any_io_executor>& client_executor_slot() {
    static auto* slot = new std::optional<asio::any_io_executor>;  // immortal
    return *slot;
}
std::atomic<bool> client_executor_ready{false};

awaitable<void> sleep_for(const asio::any_io_executor& executor, std::chrono::milliseconds delay) {
    asio::steady_timer timer(executor, delay);
    error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

awaitable<Status> write_text_frame(ConnectionPtr connection, std::string frame) {
    error_code ec;
    co_await connection->ws.async_write(
        asio::buffer(frame), as_continuation(asio::redirect_error(asio::use_awaitable, ec)));
    if (ec) {
        co_return AppError::internal(ec.message());
    }
    co_return success();
}

void reset_connection_state(bool& connection_event_sent) {
    if (connection_event_sent) {
        send_connection_event(false);
        connection_event_sent = false;
    }
    ws_connected().store(false, std::memory_order_release);
    network_key_store(std::string(kUnknownNetworkKey));
}

// Reads frames and hands them to the loop one at a time, so a read is never cancelled to
// serve the outbound queue (a cancelled WebSocket read ends the stream).
awaitable<void> read_frames(ConnectionPtr connection, Doorbell& wake_loop) {
    beast::flat_buffer buffer;
    for (;;) {
        error_code ec;
        co_await connection->ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
        if (connection->ended) {
            co_return;
        }
        InboundItem item{InboundItem::Kind::Ignored, {}};
        if (ec == websocket::error::closed) {
            item.kind = InboundItem::Kind::Closed;
        } else if (ec) {
            item = {InboundItem::Kind::Failed, ec.message()};
        } else if (connection->ws.got_text()) {
            item = {InboundItem::Kind::Text, beast::buffers_to_string(buffer.data())};
        }
        buffer.consume(buffer.size());
        const bool last =
            item.kind == InboundItem::Kind::Closed || item.kind == InboundItem::Kind::Failed;
        connection->inbound = std::move(item);
        wake_loop.ring();
        if (last) {
            co_return;
        }
        while (connection->inbound && !connection->ended) {
            co_await connection->slot_free.wait();
        }
        if (connection->ended) {
            co_return;
        }
    }
}

// The reader hands over nothing more once the loop has left the connection.
void stop_reading(Connection& connection) {
    connection.ended = true;
    connection.slot_free.ring();
}

// Hands the whole pages malloc holds free back to the system. Each thread's arena otherwise
// keeps the peak it once reached (a backlog of log records while the runtime was busy, say) for
// as long as the process lives. A connection's end is a quiet moment for it (about half a
// millisecond), and rare enough to cost nothing while connected.
void release_freed_heap_pages() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

struct ConnectionCloser {
    ConnectionPtr connection;
    ~ConnectionCloser() {
        stop_reading(*connection);
        connection->handshake.cipher.reset();
        error_code ignored;
        beast::get_lowest_layer(connection->ws).socket().close(ignored);
    }
};

class UtilityClient {
  public:
    UtilityClient(asio::any_io_executor executor, internal::UtilityClientConfig config)
        : executor_(std::move(executor)),
          config_(config),
          wake_loop_(*new Doorbell(executor_)),  // immortal, like the queue that rings it
          queue_(*new OutboundQueue(kOutboundCapacity, wake_loop_)),
          random_(std::random_device{}()) {}

    awaitable<void> run() {
        VANTIC_FACADE_INFO(kClientFacadeTarget, kClientLogFile, "utility ws client: start");
        connection_event_sent_ = false;
        if (!set_outbound_sender(&queue_)) {
            CLIENT_LOG(Warning, "utility ws client: outbound sender already set", std::nullopt);
        }
        for (;;) {
            bool failed_unexpectedly = false;
            try {
                co_await run_one_cycle();
            } catch (const std::exception& failure) {
                // The task lives as long as the process: start over rather than end.
                CLIENT_LOG(Error, "utility ws client: unexpected failure",
                           nlohmann::json({{"error", failure.what()}}));
                failed_unexpectedly = true;
            }
            if (failed_unexpectedly) {
                reset_connection_state(connection_event_sent_);
                co_await sleep_for(executor_, config_.retry_wait);
            }
        }
    }

  private:
    awaitable<void> run_one_cycle() {
        auto connected = co_await connect_with_fallback(executor_, config_);
        if (!connected) {
            CLIENT_LOG(Warning, "utility ws client: connect failed",
                       nlohmann::json({{"error", connected.error().display()}}));
            reset_connection_state(connection_event_sent_);
            co_await sleep_for(executor_, config_.retry_wait);
            co_return;
        }
        ConnectionPtr connection = std::move(connected).value();
        // Dropping the connection closes the socket; until then (the wait below) it stays open,
        // unread. Also on the way out of a failure.
        const ConnectionCloser closer{connection};
        network_key_store(std::string(kUnknownNetworkKey));
        ws_connected().store(false, std::memory_order_release);

        asio::co_spawn(executor_, read_frames(connection, wake_loop_), asio::detached);
        co_await serve(connection);

        stop_reading(*connection);
        reset_connection_state(connection_event_sent_);
        // The key is gone: so is its schedule, now rather than when the socket closes.
        connection->handshake.cipher.reset();
        release_freed_heap_pages();
        co_await sleep_for(executor_, config_.retry_wait);
    }

    // Serves frames and queued texts until the connection ends.
    awaitable<void> serve(const ConnectionPtr& connection) {
        const FrameSender send = [connection](std::string frame) {
            return write_text_frame(connection, std::move(frame));
        };
        for (;;) {
            const bool inbound_ready = connection->inbound.has_value();
            // Queued texts wait for this connection's key: taken earlier they could only be
            // dropped, and each would reset the connection before it agreed one.
            const bool outbound_ready =
                connection->handshake.session_key_agreed && queue_.has_items();
            if (!inbound_ready && !outbound_ready) {
                co_await wake_loop_.wait();
                continue;
            }
            const bool take_inbound = inbound_ready && (!outbound_ready || coin_(random_));
            if (take_inbound) {
                InboundItem item = std::move(*connection->inbound);
                connection->inbound.reset();
                connection->slot_free.ring();
                if (!(co_await serve_inbound(item, *connection, send))) {
                    co_return;
                }
            } else {
                // Every text queued by now goes out back to back, without a trip through the
                // wait above for each.
                while (auto text = queue_.try_pop()) {
                    if (!(co_await serve_outbound(*text, *connection, send))) {
                        co_return;
                    }
                    if (connection->inbound) {
                        break;  // a frame waits: it gets its turn, as above
                    }
                }
            }
        }
    }

    // False when the item ends the connection.
    awaitable<bool> serve_inbound(const InboundItem& item, Connection& connection,
                                  const FrameSender& send) {
        switch (item.kind) {
            case InboundItem::Kind::Text: {
                const Status handled =
                    handle_message(item.text, connection.handshake, connection_event_sent_);
                if (!handled) {
                    CLIENT_LOG(Warning, "utility ws client: message handling failed", std::nullopt);
                }
                co_await run_handshake_step(connection.handshake, send);
                co_return true;
            }
            case InboundItem::Kind::Ignored:
                co_return true;
            case InboundItem::Kind::Closed:
                VANTIC_FACADE_WARN(kClientFacadeTarget, kClientLogFile,
                                   "utility ws client: server closed connection");
                co_return false;
            case InboundItem::Kind::Failed:
                CLIENT_LOG(Warning, "utility ws client: receive error",
                           nlohmann::json({{"error", item.text}}));
                co_return false;
        }
        co_return false;
    }

    awaitable<bool> serve_outbound(const std::string& text, Connection& connection,
                                   const FrameSender& send) {
        const Status sent = co_await send_outbound_message(text, connection.handshake.cipher, send);
        if (sent) {
            co_return true;
        }
        if (sent.error() == outbound_key_not_set_error()) {
            // Lost a race with a reset: the text is dropped (already logged), the link stays.
            co_return true;
        }
        CLIENT_LOG(Warning, "utility ws client: outbound send failed",
                   nlohmann::json({{"error", sent.error().display()}}));
        co_return false;
    }

    asio::any_io_executor executor_;
    const internal::UtilityClientConfig config_;
    Doorbell& wake_loop_;
    OutboundQueue& queue_;
    bool connection_event_sent_ = false;
    std::minstd_rand random_;
    std::bernoulli_distribution coin_{0.5};
};

}  // namespace

void spawn_utility_client_task(const boost::asio::any_io_executor& runtime) {
    // The client's records are written by tasks on the runtime, started once its thread has been
    // quiet for 10 ms (or 256 records wait, or another caller starts a task first): waking a
    // worker costs the waker far more than the record, and in the middle of a round trip it is
    // paid by the round trip. Until then the records of the application's calls (one per text
    // queued) wait for the same start.
    asio::any_io_executor executor = start_client_thread({
        .on_start = [] { defer_record_task_starts_on_this_thread(); },
        .wants_quiet_call = [] { return promise_record_task_start_when_idle(); },
        .on_quiet = [runtime] { start_deferred_record_task(runtime); },
        .quiet_period = kQuietBeforeRecords,
    });
    client_executor_slot() = executor;
    client_executor_ready.store(true, std::memory_order_release);
    auto* client = new UtilityClient(executor, internal::utility_client_config());  // immortal
    asio::co_spawn(executor, client->run(), asio::detached);
}

void schedule_connection_event_replay() {
    if (!client_executor_ready.load(std::memory_order_acquire)) {
        return;
    }
    auto timer = std::make_shared<asio::steady_timer>(*client_executor_slot(), kReplayDelay);
    timer->async_wait([timer](const error_code&) {
        // On the client's thread: the task cannot report "disconnected" in between, so the
        // application never hears "connected" after it.
        if (ws_connected().load(std::memory_order_acquire)) {
            send_connection_event(true);
        }
    });
}

}  // namespace vantic
