#pragma once
// The system backends of the input services, made in one place for the running program.

#include <memory>

#include "dispatch/dispatcher.hpp"
#include "input_backends.hpp"

namespace quillmar {

struct InputBackends {
    std::shared_ptr<input::PermissionChecks> permissions;
    std::shared_ptr<input::ClickMonitor> clicks;
    std::shared_ptr<input::KeyboardPoster> keyboard;  // null: no event source
};

InputBackends makeSystemInputBackends(dispatch::Dispatcher& dispatcher);

}  // namespace quillmar
