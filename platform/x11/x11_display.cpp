#include "x11_display.hpp"

#include <mutex>
#include <set>

namespace quillmar::x11 {
namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<Display*>& ownDisplays() {
    static std::set<Display*> displays;
    return displays;
}

XErrorHandler& previousHandler() {
    static XErrorHandler handler = nullptr;
    return handler;
}

// Errors on our connections are dropped (the request's result says what failed); any other
// connection of the process keeps the handler it had.
int ignoreOwnErrors(Display* display, XErrorEvent* event) {
    {
        const std::lock_guard lock(registryMutex());
        if (ownDisplays().contains(display))
            return 0;
    }
    const XErrorHandler previous = previousHandler();
    return previous != nullptr ? previous(display, event) : 0;
}

void installHandlerOnce() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler() = XSetErrorHandler(ignoreOwnErrors); });
}

}  // namespace

void DisplayCloser::operator()(Display* display) const {
    if (display == nullptr)
        return;
    XCloseDisplay(display);
    const std::lock_guard lock(registryMutex());
    ownDisplays().erase(display);
}

DisplayHandle openDisplay(const std::string& name) {
    installHandlerOnce();
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display == nullptr)
        return nullptr;
    const std::lock_guard lock(registryMutex());
    ownDisplays().insert(display);
    return DisplayHandle(display);
}

}  // namespace quillmar::x11
