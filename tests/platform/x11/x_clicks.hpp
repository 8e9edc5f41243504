#pragma once
// Pointer input for the X11 end-to-end tests: XTest clicks from a connection of the test's own,
// and a window that belongs to this process (as the program's own panels do).

#include <utility>

#include <X11/Xlib.h>

namespace qv_test {

// Moves the pointer to `x`,`y` on the root and presses and releases `button` (the physical
// button) there, then gives the click monitor time to ask where the pointer was.
void clickAt(Display* display, int x, int y, unsigned button);

// A window of this process (carrying our _NET_WM_PID), mapped at 100,100 size 200x150.
class OwnWindow {
  public:
    explicit OwnWindow(Display* display);
    ~OwnWindow();
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    // The centre of the client window on the root (a window manager may have moved it).
    std::pair<int, int> centre() const;
    // True once a window manager has put it into a frame of its own (and placed it).
    bool framed() const;

  private:
    Display* display_;
    Window window_ = None;
};

}  // namespace qv_test
