#include "published/cancellable.hpp"

#include <utility>

namespace quillmar::published {

AnyCancellable::AnyCancellable(AnyCancellable&& other) noexcept
    : cancel_(std::exchange(other.cancel_, nullptr)) {}

AnyCancellable& AnyCancellable::operator=(AnyCancellable&& other) noexcept {
    if (this != &other) {
        cancel();
        cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
}

void AnyCancellable::cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) {
        cancel();
    }
}

void AnyCancellable::store(std::vector<AnyCancellable>& set) && {
    set.push_back(std::move(*this));
}

}  // namespace quillmar::published
