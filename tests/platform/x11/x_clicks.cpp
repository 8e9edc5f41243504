/*
 * Drives the X server for the pointer tests. clickAt injects a pointer move, a press and a release
 * through XTest and waits until the server has handled them. OwnWindow creates a top-level window
 * tagged with this process's PID, maps it and destroys it again on destruction. The constructor
 * blocks until MapNotify arrives, so framed and centre can query the window at once. centre
 * translates the client point 100,75, which is half of the 200x150 size, into root coordinates.
 */
#include "x_clicks.hpp"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

namespace qv_test {

void clickAt(Display* display, int x, int y, unsigned button) {
    // Screen -1 makes XTest move the pointer on the current screen.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    // XSync flushes the fake events and waits until the server has processed them, so the sleep
    // starts after the click has happened.
    XSync(display, False);
    // The monitor asks where the pointer is when it reads the press: let it, before moving on.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

OwnWindow::OwnWindow(Display* display) : display_(display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = StructureNotifyMask;
    window_ = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 200, 150, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    // _NET_WM_PID is a 32-bit CARDINAL, and Xlib reads format-32 data from an array of long, hence
    // unsigned long rather than pid_t.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XStoreName(display, window_, "own window");
    XMapWindow(display, window_);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
    XSync(display, False);
}

OwnWindow::~OwnWindow() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
}

bool OwnWindow::framed() const {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    // XQueryTree returns zero on failure, which is read as not framed.
    if (XQueryTree(display_, window_, &root, &parent, &children, &count) == 0) {
        return false;
    }
    if (children != nullptr) {
        XFree(children);
    }
    // A reparenting window manager moves the window under its frame, so its parent is no longer
    // the root.
    return parent != root;
}

std::pair<int, int> OwnWindow::centre() const {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 100, 75, &x, &y, &child);
    return {x, y};
}

}  // namespace qv_test
