#pragma once
// The input services' system backends on X11.

#include <memory>

#include "dispatch/dispatcher.hpp"
#include "input_backends.hpp"

namespace quillmar::x11 {

struct X11InputBackends {
    std::unique_ptr<input::PermissionChecks> permissions;
    std::unique_ptr<input::ClickMonitor> clicks;
    std::unique_ptr<input::KeyboardPoster> keyboard;  // null without a display with XTEST
};

// On $DISPLAY.
X11InputBackends makeX11InputBackends(dispatch::Dispatcher& dispatcher);

}  // namespace quillmar::x11
