#include "x11_display.hpp"

#include <mutex>
#include <set>

namespace quillmar::x11 {
namespace {

// Recursive: a handler may run on the thread that is closing a connection under the lock.
std::recursive_mutex& registryMutex() {
    static std::recursive_mutex mutex;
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

bool isOwn(Display* display) {
    const std::lock_guard lock(registryMutex());
    return ownDisplays().contains(display);
}

// Errors on our connections are dropped (the request's result says what failed); any other
// connection of the process keeps the handler it had.
int ignoreOwnErrors(Display* display, XErrorEvent* event) {
    if (isOwn(display))
        return 0;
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
    // Closed and forgotten under the lock, so a connection opened meanwhile at the same address
    // is not forgotten with it.
    const std::lock_guard lock(registryMutex());
    XCloseDisplay(display);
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
