#include "x11_input_backends.hpp"

#include "x11_permission_checks.hpp"
#include "xi2_click_monitor.hpp"
#include "xtest_keyboard_poster.hpp"

namespace quillmar::x11 {

X11InputBackends makeX11InputBackends(dispatch::Dispatcher& dispatcher) {
    return X11InputBackends{std::make_unique<X11PermissionChecks>(""),
                            std::make_unique<Xi2ClickMonitor>(dispatcher, ""),
                            XTestKeyboardPoster::open("", dispatcher)};
}

}  // namespace quillmar::x11
