#pragma once
// Published<T>: a property that announces every assignment, also of an unchanged value. Each
// subscriber names the queue it wants to hear on; every assignment is delivered to it there,
// asynchronously, in order with the other work of that queue, carrying the value as it was at
// the assignment. A new subscriber gets the current value once, the same way.
//
// The value itself is read and written on one thread (the owner's, normally the main thread);
// subscribing and cancelling may happen on any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dispatch/dispatch_queue.hpp"
#include "published/cancellable.hpp"

namespace quillmar::published {

namespace detail {

// The subscribers of one publisher, shared with the tokens so that a token may outlive it.
template <class... Args>
class SubscriberList : public std::enable_shared_from_this<SubscriberList<Args...>> {
  public:
    using Receiver = std::function<void(const Args&...)>;

    struct Subscription {
        std::shared_ptr<dispatch::DispatchQueue> queue;
        Receiver receiver;
        std::atomic<bool> active{true};
    };

    std::shared_ptr<Subscription> add(std::shared_ptr<dispatch::DispatchQueue> queue,
                                      Receiver receiver) {
        auto subscription = std::make_shared<Subscription>();
        subscription->queue = std::move(queue);
        subscription->receiver = std::move(receiver);
        std::lock_guard lock(mutex_);
        subscriptions_.push_back(subscription);
        return subscription;
    }

    AnyCancellable tokenFor(const std::shared_ptr<Subscription>& subscription) {
        std::weak_ptr<SubscriberList> list = this->shared_from_this();
        std::weak_ptr<Subscription> weak = subscription;
        return AnyCancellable([list, weak] {
            if (auto strong = weak.lock()) {
                strong->active.store(false, std::memory_order_release);
                if (auto owner = list.lock()) {
                    owner->remove(strong.get());
                }
            }
        });
    }

    // Queues one delivery of the shared arguments to every active subscriber.
    void deliver(const std::shared_ptr<const std::tuple<Args...>>& values) {
        std::vector<std::shared_ptr<Subscription>> targets;
        {
            std::lock_guard lock(mutex_);
            targets = subscriptions_;
        }
        for (auto& subscription : targets) {
            deliverTo(subscription, values);
        }
    }

    static void deliverTo(const std::shared_ptr<Subscription>& subscription,
                          std::shared_ptr<const std::tuple<Args...>> values) {
        subscription->queue->async([subscription, values = std::move(values)] {
            if (subscription->active.load(std::memory_order_acquire)) {
                std::apply(subscription->receiver, *values);
            }
        });
    }

    bool empty() const {
        std::lock_guard lock(mutex_);
        return subscriptions_.empty();
    }

  private:
    void remove(const Subscription* subscription) {
        std::lock_guard lock(mutex_);
        std::erase_if(subscriptions_,
                      [subscription](const auto& entry) { return entry.get() == subscription; });
    }

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Subscription>> subscriptions_;
};

}  // namespace detail

// An announcement without a value: "something of this object is about to change". An
// observable object owns one and its published properties send it before every assignment.
class ObjectWillChangePublisher {
  public:
    using Receiver = std::function<void()>;

    ObjectWillChangePublisher() = default;
    ObjectWillChangePublisher(const ObjectWillChangePublisher&) = delete;
    ObjectWillChangePublisher& operator=(const ObjectWillChangePublisher&) = delete;

    // Each send() is delivered asynchronously on `queue`; no delivery on subscribing.
    [[nodiscard]] AnyCancellable subscribe(std::shared_ptr<dispatch::DispatchQueue> queue,
                                           Receiver receiver) {
        auto subscription =
            subscribers_->add(std::move(queue), [receiver = std::move(receiver)] { receiver(); });
        return subscribers_->tokenFor(subscription);
    }

    void send() {
        if (!subscribers_->empty()) {
            subscribers_->deliver(kNoValues);
        }
    }

  private:
    inline static const auto kNoValues = std::make_shared<const std::tuple<>>();
    std::shared_ptr<detail::SubscriberList<>> subscribers_ =
        std::make_shared<detail::SubscriberList<>>();
};

template <class T>
class Published {
  public:
    using Receiver = std::function<void(const T&)>;

    // No default argument for the value: `property = {}` must mean "assign an empty value".
    explicit Published(T initial, ObjectWillChangePublisher* owner = nullptr)
        : value_(std::make_shared<const std::tuple<T>>(std::move(initial))), owner_(owner) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    // A reference stays valid until the next assignment (not across it).
    const T& get() const { return std::get<0>(*value_); }
    operator const T&() const { return get(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    // Every assignment is announced, also when the value does not change. The value is shared
    // with its deliveries, never copied for them: a list of a hundred thousand passes is handed
    // over as it is.
    void set(T value) {
        if (owner_ != nullptr) {
            owner_->send();
        }
        value_ = std::make_shared<const std::tuple<T>>(std::move(value));
        if (!subscribers_->empty()) {
            subscribers_->deliver(value_);
        }
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Delivers the current value once, then every assignment, on `queue`, until the token is
    // dropped or cancelled. Call on the owner's thread (the current value is read here).
    [[nodiscard]] AnyCancellable subscribe(std::shared_ptr<dispatch::DispatchQueue> queue,
                                           Receiver receiver) {
        auto subscription = subscribers_->add(queue, std::move(receiver));
        Subscribers::deliverTo(subscription, value_);
        return subscribers_->tokenFor(subscription);
    }

  private:
    using Subscribers = detail::SubscriberList<T>;

    std::shared_ptr<const std::tuple<T>> value_;  // never null
    ObjectWillChangePublisher* const owner_;
    std::shared_ptr<Subscribers> subscribers_ = std::make_shared<Subscribers>();
};

}  // namespace quillmar::published
