#pragma once
// AnyCancellable: the token of a subscription. Dropping or cancelling it ends the subscription:
// nothing more is delivered, also no delivery already waiting in the subscriber's queue.

#include <functional>
#include <vector>

namespace quillmar::published {

class AnyCancellable {
  public:
    AnyCancellable() = default;
    explicit AnyCancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~AnyCancellable() { cancel(); }

    AnyCancellable(AnyCancellable&& other) noexcept;
    AnyCancellable& operator=(AnyCancellable&& other) noexcept;
    AnyCancellable(const AnyCancellable&) = delete;
    AnyCancellable& operator=(const AnyCancellable&) = delete;

    // Ends the subscription; later calls do nothing.
    void cancel();

    // Keeps the token in `set` (ended when the set drops it).
    void store(std::vector<AnyCancellable>& set) &&;

  private:
    std::function<void()> cancel_;
};

}  // namespace quillmar::published
