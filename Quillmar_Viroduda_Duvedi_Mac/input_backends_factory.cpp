#include "input_backends_factory.hpp"

#include "no_permission_checks.hpp"

namespace quillmar {

// Until the display backends are built in, the program has neither permission: no monitor is
// installed and nothing is typed.
InputBackends makeSystemInputBackends(dispatch::Dispatcher&) {
    return InputBackends{std::make_shared<input::NoPermissionChecks>(), nullptr, nullptr};
}

}  // namespace quillmar
