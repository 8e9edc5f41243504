/*
 * Builds the X11 input backends and moves their permission checks, click monitor and keyboard
 * poster into an InputBackends.
 */
#include "input_backends_factory.hpp"

#include "x11_input_backends.hpp"

namespace quillmar {

InputBackends makeSystemInputBackends(dispatch::Dispatcher& dispatcher) {
    auto x11 = x11::makeX11InputBackends(dispatcher);
    return InputBackends{std::move(x11.permissions), std::move(x11.clicks),
                         std::move(x11.keyboard)};
}

}  // namespace quillmar
