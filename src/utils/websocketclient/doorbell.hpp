#pragma once
// A wake-up signal for one waiting coroutine. Rings from any thread collapse into one pending
// ring until the waiter takes it, so a ring between "nothing to do" and the wait is never lost.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

namespace vantic {

class Doorbell {
  public:
    explicit Doorbell(const boost::asio::any_io_executor& executor);
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    // Thread-safe and never waits.
    void ring();
    // Returns at once when a ring is pending, else when the next one comes.
    boost::asio::awaitable<void> wait();

  private:
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel_;
};

}  // namespace vantic
