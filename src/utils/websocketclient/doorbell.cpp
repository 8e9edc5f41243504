#include "utils/websocketclient/doorbell.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vantic {

Doorbell::Doorbell(const boost::asio::any_io_executor& executor) : channel_(executor, 1) {}

void Doorbell::ring() {
    // A full channel means a ring is already pending, which is all the waiter needs.
    (void)channel_.try_send(boost::system::error_code{});
}

boost::asio::awaitable<void> Doorbell::wait() {
    boost::system::error_code ignored;
    co_await channel_.async_receive(
        boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
}

}  // namespace vantic
