#include "x11_permission_checks.hpp"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "x11_display.hpp"

namespace quillmar::x11 {

bool X11PermissionChecks::accessibilityTrusted(bool /*prompt: X has nobody to ask*/) {
    const DisplayHandle display = openDisplay(displayName_);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return display && XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor);
}

int X11PermissionChecks::inputMonitoringStatus() {
    const DisplayHandle display = openDisplay(displayName_);
    int opcode = 0, event = 0, error = 0;
    if (!display || !XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error))
        return input::kInputMonitoringDenied;
    int major = 2, minor = 0;
    return XIQueryVersion(display.get(), &major, &minor) == Success && major >= 2
               ? input::kInputMonitoringGranted
               : input::kInputMonitoringDenied;
}

bool X11PermissionChecks::requestInputMonitoringAccess() {
    return inputMonitoringStatus() == input::kInputMonitoringGranted;
}

}  // namespace quillmar::x11
