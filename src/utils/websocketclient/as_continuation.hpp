#pragma once
// A completion token adapter that marks an operation's handler as a continuation of the work
// that started it. When the operation completes at once (a socket write that fits the send
// buffer), the runtime then queues the completion for the thread that is already running
// instead of waking another worker, which on a busy machine costs far more than the write.

#include <boost/asio/associator.hpp>
#include <boost/asio/async_result.hpp>
#include <type_traits>
#include <utility>

namespace vantic {

template <class Token>
struct as_continuation_t {
    Token token;
};

template <class Token>
as_continuation_t<std::decay_t<Token>> as_continuation(Token&& token) {
    return {std::forward<Token>(token)};
}

template <class Handler>
class continuation_handler {
  public:
    explicit continuation_handler(Handler handler) : handler_(std::move(handler)) {}

    template <class... Args>
    void operator()(Args&&... args) {
        std::move(handler_)(std::forward<Args>(args)...);
    }

    const Handler& inner() const noexcept { return handler_; }

    friend bool asio_handler_is_continuation(continuation_handler*) { return true; }

  private:
    Handler handler_;
};

}  // namespace vantic

namespace boost::asio {

template <class Token, class Signature>
struct async_result<vantic::as_continuation_t<Token>, Signature> {
    template <class Initiation, class... Args>
    static auto initiate(Initiation&& initiation, vantic::as_continuation_t<Token> token,
                         Args&&... args) {
        return async_initiate<Token, Signature>(
            [initiation = std::forward<Initiation>(initiation)](auto&& handler,
                                                                auto&&... init_args) mutable {
                using Handler = std::decay_t<decltype(handler)>;
                std::move(initiation)(
                    vantic::continuation_handler<Handler>(std::forward<decltype(handler)>(handler)),
                    std::forward<decltype(init_args)>(init_args)...);
            },
            token.token, std::forward<Args>(args)...);
    }
};

// The wrapped handler keeps the executor, allocator and cancellation slot of the original.
template <template <class, class> class Associator, class Handler, class DefaultCandidate>
struct associator<Associator, vantic::continuation_handler<Handler>, DefaultCandidate>
    : Associator<Handler, DefaultCandidate> {
    static typename Associator<Handler, DefaultCandidate>::type get(
        const vantic::continuation_handler<Handler>& handler,
        const DefaultCandidate& candidate = DefaultCandidate()) noexcept {
        return Associator<Handler, DefaultCandidate>::get(handler.inner(), candidate);
    }
};

}  // namespace boost::asio
